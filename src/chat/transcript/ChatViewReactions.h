#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class ChatViewModel;

// Three reactions of the chat screen to its view model, as change handlers (nothing runs for
// the values found when the screen is first shown): a reply starting ("stop" becomes the send
// button's state) chases the live tail, forced and animated; a thread switch ending advances
// the starter hints; closing the knowledge nudge dismisses it in the view model.
class ChatViewReactions : public QObject
{
    Q_OBJECT
public:
    explicit ChatViewReactions(ChatViewModel* viewModel, QObject* parent = nullptr);

    std::function<void(bool force, bool animated)> chaseLiveTail;
    std::function<void()> advanceChatHint;

    void closeKnowledgeNudge();

private:
    void sendButtonStateChanged();
    void isTransitioningChanged();

    QPointer<ChatViewModel> m_viewModel;
    bool m_replyRunning = false;
    bool m_transitioning = false;
};
