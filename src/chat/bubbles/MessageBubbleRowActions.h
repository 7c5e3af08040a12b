#pragma once

#include "app/ImageViewerContent.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/StudyAttachmentTarget.h"
#include "platform/OwnedTask.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <list>
#include <optional>

class ChatViewModel;

// What the controls of one message's bubble do in the conversation, bound to that message.
struct MessageBubbleActions
{
    std::function<void()> onRegenerate;
    std::function<void()> onBranch;
    std::function<void(const QString&)> onEdit;
    std::function<void(const QString&)> onFeedback;
    std::function<void(const QString&)> onHandleBriefItem;
    std::function<void(const QUrl&)> onImageTapped;
    std::function<void(const StudyAttachmentTarget&)> onStudyAttachment;
    std::function<void(const QString&)> onOpenResultsProject;
    std::function<void()> onArrivalComplete;
};

// Turns a bubble's actions into requests of the conversation's view model and calls of the chat
// view's owner. A bubble factory asks it for the actions of the message it builds a bubble for.
// GUI thread only; the requests it starts belong to it (or to the view model) and end with it.
class MessageBubbleRowActions : public QObject
{
    Q_OBJECT
public:
    explicit MessageBubbleRowActions(ChatViewModel* viewModel, QObject* parent = nullptr);
    ~MessageBubbleRowActions() override;

    // The chat view's callbacks and bindings; each may be left empty.
    std::function<void(int messageIndex)> onBranchRequested;
    std::function<void(const QString& projectID)> onOpenResultsProject;
    std::function<void(const ImageViewerContent&)> setImageViewerContent;
    std::function<void(const StudyAttachmentTarget&)> setStudyAttachmentTarget;

    MessageBubbleActions actionsFor(const ChatMessage& message);

    // The single actions, for callers that hold a message.
    void regenerate();
    void branch(const ChatMessage& message);
    void edit();
    void feedback(const ChatMessage& message, const QString& action);
    void handleBriefItem(const QString& text);
    void imageTapped(const QUrl& url);
    void studyAttachment(const StudyAttachmentTarget& target);
    void arrivalComplete(const QUuid& messageID);

private:
    QPointer<ChatViewModel> m_viewModel;
    // One task per sent brief item: a second click must not abort the first send.
    std::list<OwnedTask> m_briefSends;
};
