#include "chat/bubbles/MessageBubbleRowActions.h"

#include "chat/engine/ChatViewModel.h"

MessageBubbleRowActions::MessageBubbleRowActions(ChatViewModel* viewModel, QObject* parent)
    : QObject(parent), m_viewModel(viewModel)
{
}

MessageBubbleRowActions::~MessageBubbleRowActions() = default;

MessageBubbleActions MessageBubbleRowActions::actionsFor(const ChatMessage& message)
{
    // The bubble may outlive this object by a turn of the event loop; guard every call.
    QPointer<MessageBubbleRowActions> self(this);
    const QUuid id = message.id();
    MessageBubbleActions actions;
    actions.onRegenerate = [self] {
        if (self)
            self->regenerate();
    };
    actions.onBranch = [self, message] {
        if (self)
            self->branch(message);
    };
    actions.onEdit = [self](const QString&) {
        if (self)
            self->edit();
    };
    actions.onFeedback = [self, message](const QString& action) {
        if (self)
            self->feedback(message, action);
    };
    actions.onHandleBriefItem = [self](const QString& text) {
        if (self)
            self->handleBriefItem(text);
    };
    actions.onImageTapped = [self](const QUrl& url) {
        if (self)
            self->imageTapped(url);
    };
    actions.onStudyAttachment = [self](const StudyAttachmentTarget& target) {
        if (self)
            self->studyAttachment(target);
    };
    if (onOpenResultsProject) {
        actions.onOpenResultsProject = [self](const QString& projectID) {
            if (self && self->onOpenResultsProject)
                self->onOpenResultsProject(projectID);
        };
    }
    actions.onArrivalComplete = [self, id] {
        if (self)
            self->arrivalComplete(id);
    };
    return actions;
}

void MessageBubbleRowActions::regenerate()
{
    if (m_viewModel)
        m_viewModel->regenerate();
}

void MessageBubbleRowActions::branch(const ChatMessage& message)
{
    if (!m_viewModel || !onBranchRequested)
        return;
    if (const std::optional<int> index = m_viewModel->backendMessageIndex(message.id()))
        onBranchRequested(*index);
}

void MessageBubbleRowActions::edit()
{
    // The bubble's text is not used: the view model edits the last message it knows.
    if (m_viewModel)
        m_viewModel->beginEditLastMessage();
}

void MessageBubbleRowActions::feedback(const ChatMessage& message, const QString& action)
{
    if (!m_viewModel || !message.messageIndex)
        return;
    m_viewModel->sendMessageAction(action, *message.messageIndex);
}

void MessageBubbleRowActions::handleBriefItem(const QString& text)
{
    if (!m_viewModel)
        return;
    QPointer<ChatViewModel> viewModel = m_viewModel;
    m_briefSends.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_briefSends.emplace_back().start([viewModel, text](CancelToken token) -> QCoro::Task<> {
        if (!viewModel)
            co_return;
        QCoro::Task<bool> send = viewModel->sendMessage(token, text);
        co_await token.task(std::move(send));
    });
}

void MessageBubbleRowActions::imageTapped(const QUrl& url)
{
    if (setImageViewerContent)
        setImageViewerContent(ImageViewerContent::fromURL(url));
}

void MessageBubbleRowActions::studyAttachment(const StudyAttachmentTarget& target)
{
    if (setStudyAttachmentTarget)
        setStudyAttachmentTarget(target);
}

void MessageBubbleRowActions::arrivalComplete(const QUuid& messageID)
{
    if (m_viewModel)
        m_viewModel->markBubbleMaterialized(messageID);
}
