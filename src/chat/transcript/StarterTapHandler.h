#pragma once

#include "app/BackendEndpointRef.h"
#include "app/FolderGrantPrompter.h"
#include "chat/transcript/ChatStarterPrompt.h"
#include "platform/OwnedTask.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class BackendEndpoint;
class ChatViewModel;
class QWidget;

// What a tap on a starter chip does to the composer: fill it, first ask for a folder or a file,
// or fill it and send. Each tap runs as its own task (taps are not coalesced); the tasks belong
// to this object, never to the chip.
class StarterTapHandler : public QObject
{
    Q_OBJECT
public:
    // The chat view's composer, as far as a starter touches it.
    struct Composer
    {
        std::function<QList<QUrl>()> attachments;
        // Replaces the text (attachments stay) and moves focus into the composer.
        std::function<void(const QString&)> fill;
        std::function<void(const QUrl&)> attach;
        // The send button's action; it may decline (a reply running, a send in flight, no model).
        std::function<void()> send;
        // Set while the current engine cannot take image attachments.
        std::function<std::optional<QString>()> imageAttachmentsBlockedReason;
    };
    // Asks for one file; nothing when cancelled.
    using FileChooser = std::function<QCoro::Task<std::optional<QString>>(CancelToken)>;

    StarterTapHandler(ChatViewModel* model, Composer composer, QObject* parent = nullptr);
    ~StarterTapHandler() override;

    void setFolderGrantPrompter(FolderGrantPrompter* prompter) { m_prompter = prompter; }
    void setBackend(BackendEndpoint* backend);
    // The window the file chooser is modal to.
    void setDialogParent(QWidget* parent);
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    void handleStarterTap(const ChatStarterPrompt& starter);
    // Runs the file chooser; true when a file was attached.
    QCoro::Task<bool> chooseFileForSummary(CancelToken token);

    // Lower-cased extensions of images.
    static bool isImageExtension(const QString& suffix);
    // The "{folder}" placeholder replaced everywhere by `folderPath`.
    static QString promptWithFolder(const QString& prompt, const QString& folderPath);

    int runningTaps() const;

    static QString tooltip(const StarterTapAction& action);
    static QString accessibilityHint(const StarterTapAction& action);

private:
    QCoro::Task<> runTap(CancelToken token, ChatStarterPrompt starter);
    QCoro::Task<std::optional<QString>> chooseWithDialog(CancelToken token);
    void pruneFinished();

    QPointer<ChatViewModel> m_model;
    Composer m_composer;
    QPointer<FolderGrantPrompter> m_prompter;
    BackendEndpointRef m_backend;
    QPointer<QWidget> m_dialogParent;
    FileChooser m_chooseFile;
    std::list<std::unique_ptr<OwnedTask>> m_taps;
};
