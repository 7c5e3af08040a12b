#include "window/KanbanHighlightSync.h"

#include "activity/ActivityViewModel.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatViewModel.h"
#include "kanban/KanbanViewModel.h"
#include "window/RootView.h"

#include <QSet>
#include <QStringList>

KanbanHighlightSync::KanbanHighlightSync(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    // The highlight follows the main chat's coordinator and council state.
    for (auto signal : {&ChatViewModel::coordinatorModeChanged, &ChatViewModel::coordinatorBatchIDChanged,
                        &ChatViewModel::councilActiveChanged, &ChatViewModel::councilAwaitingSynthesisChanged,
                        &ChatViewModel::councilFailedChanged, &ChatViewModel::councilBatchIDChanged,
                        &ChatViewModel::councilFailureBatchIDChanged})
        connect(m_context.chat, signal, this, &KanbanHighlightSync::follow);
    m_lastKey = highlightKey();
}

void KanbanHighlightSync::installHooks()
{
    QPointer<ChatViewModel> chat = m_context.chat;
    auto toChat = [chat](const QSet<QString>& threadIDs) {
        if (chat)
            chat->handleKanbanLifecycleBatch(threadIDs);
    };
    if (KanbanViewModel* kanban = RootView::environmentKanbanViewModel(m_context.window))
        kanban->onKanbanLifecycleBatch = toChat;
    if (m_context.activity)
        m_context.activity->setOnKanbanCoordinatorActivity(toChat);
    if (m_context.appState) {
        QPointer<KanbanHighlightSync> self(this);
        m_context.appState->commands()->onOpenKanbanForConversation = [self](const QString& threadID,
                                                                 const std::optional<QString>& batchID) {
            if (self)
                self->openBoardForConversation(threadID, batchID);
        };
    }
}

void KanbanHighlightSync::follow()
{
    const QString key = highlightKey();
    if (key == m_lastKey)
        return;
    m_lastKey = key;
    syncHighlight();
}

QString KanbanHighlightSync::highlightKey() const
{
    const auto flag = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    const ChatViewModel& chat = *m_context.chat;
    const QStringList parts{m_context.currentTabThreadID(),
                            chat.currentThreadID(),
                            flag(chat.threadActivity()->coordinatorMode()),
                            chat.threadActivity()->coordinatorBatchID(),
                            flag(chat.threadActivity()->councilActive()),
                            flag(chat.threadActivity()->councilAwaitingSynthesis()),
                            flag(chat.threadActivity()->councilFailed()),
                            chat.threadActivity()->councilBatchID(),
                            chat.threadActivity()->councilFailureBatchID(),
                            flag(m_context.appState && m_context.appState->kanbanPresented())};
    return parts.join(QChar(0x1F));
}

void KanbanHighlightSync::syncHighlight()
{
    KanbanViewModel* kanban = RootView::environmentKanbanViewModel(m_context.window);
    if (!kanban)
        return;
    const ChatViewModel& chat = *m_context.chat;
    const QString tab = m_context.currentTabThreadID().trimmed();
    const QString shown = chat.currentThreadID().trimmed();
    if (shown == tab) {
        if (chat.threadActivity()->councilActive() || chat.threadActivity()->councilAwaitingSynthesis() || chat.threadActivity()->councilFailed()) {
            const QString batch = chat.threadActivity()->councilFailed() ? chat.threadActivity()->councilFailureBatchID() : chat.threadActivity()->councilBatchID();
            kanban->setHighlightCoordinatorBatchID(batch.trimmed());
            return;
        }
        if (chat.threadActivity()->coordinatorMode()) {
            kanban->setHighlightCoordinatorBatchID(chat.threadActivity()->coordinatorBatchID());
            return;
        }
        if (m_context.appState && m_context.appState->kanbanPresented())
            return;
    }
    if (!kanban->highlightCoordinatorBatchID().isEmpty())
        kanban->setHighlightCoordinatorBatchID(QString());
}

void KanbanHighlightSync::openBoardForConversation(const QString& threadID, const std::optional<QString>& batchID)
{
    const QString trimmed = threadID.trimmed();
    if (trimmed.isEmpty())
        return;
    QPointer<KanbanViewModel> kanban = RootView::environmentKanbanViewModel(m_context.window);
    QPointer<AppState> state = m_context.appState;
    const QString batch = batchID.value_or(QString()).trimmed();
    m_openTasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_openTasks.emplace_back().start([kanban, state, trimmed, batch](CancelToken token) -> QCoro::Task<> {
        if (!kanban)
            co_return;
        QCoro::Task<> filtering = kanban->setConversationFilter(token, trimmed, true);
        co_await token.task(std::move(filtering));
        if (kanban)
            kanban->setHighlightCoordinatorBatchID(batch);
        if (state) {
            state->setDashboardPresented(false);
            state->setMissionControlPresented(false);
            state->setKanbanPresented(true);
        }
    });
}

void KanbanHighlightSync::handleBoardPresentedChange()
{
    if (m_context.appState && !m_context.appState->kanbanPresented())
        if (KanbanViewModel* kanban = RootView::environmentKanbanViewModel(m_context.window))
            kanban->setHighlightCoordinatorBatchID(QString());
    follow();
}
