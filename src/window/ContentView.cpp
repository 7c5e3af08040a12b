#include "window/ContentView.h"

#include "activity/ActivityViewModel.h"
#include "app/AppState.h"
#include "app/BackendURL.h"
#include "app/BootProgressModel.h"
#include "app/PythonBackend.h"
#include "app/PythonBackendEndpoint.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "design/KavoLayout.h"
#include "kanban/KanbanViewModel.h"
#include "platform/UserDefaults.h"
#include "window/RootView.h"
#include "window/ShellApprovalPresenter.h"

#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

ContentView::ContentView(PythonBackend* backend, AppState* appState, BackgroundAgentManager* bgAgent,
                         BootProgressModel* bootProgress, QWidget* parent)
    : QWidget(parent)
    , m_backend(backend)
    , m_appState(appState)
    , m_bgAgent(bgAgent)
    , m_bootProgress(bootProgress)
    , m_endpoint(PythonBackendEndpoint::of(backend))
{
    setObjectName("ContentView");
    m_approvals = new ShellConfirmPoller(this);
    m_activity = new ActivityViewModel(this);
    new ShellApprovalPresenter(m_approvals, this, this);

    m_threadID = resolveInitialThreadID();
    rememberSelectedThread(m_threadID);
    if (m_appState)
        m_appState->selectedThreadID = m_threadID;
    m_chatViewModel = new ChatViewModel(this);
    m_chatView = new ChatView(m_endpoint, m_threadID, m_chatViewModel, m_appState, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chatView);

    // The window's layout follows the stored choice; the views below read it from the window.
    auto* layoutBinding = new KavoLayoutBinding(UserDefaults::standard(), KavoLayout::Modern, this);
    KavoLayoutEnvironment::setLayout(this, layoutBinding->layout());
    connect(layoutBinding, &KavoLayoutBinding::layoutChanged, this,
            [this](KavoLayout layout) { KavoLayoutEnvironment::setLayout(this, layout); });

    if (m_bootProgress)
        connect(m_bootProgress, &BootProgressModel::finished, this, &ContentView::handleBootFinished);
    connect(m_backend, &PythonBackend::stateChanged, this, &ContentView::backendStateChanged);
    backendStateChanged();
}

ContentView::~ContentView()
{
    m_activity->stop();
}

QString ContentView::resolveInitialThreadID()
{
    const QString stored = UserDefaults::standard().stringValue(QString::fromLatin1(lastSelectedThreadKey)).trimmed();
    if (isSafePathID(stored))
        return stored;
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

void ContentView::rememberSelectedThread(const QString& threadID)
{
    const QString key = QString::fromLatin1(lastSelectedThreadKey);
    if (threadID.isEmpty())
        UserDefaults::standard().remove(key);
    else
        UserDefaults::standard().setValue(key, threadID);
}

void ContentView::backendStateChanged()
{
    const bool ready = m_backend && m_backend->state().isReady();
    bindChat(ready);
    if (!ready)
        return;
    if (m_bgAgent)
        m_bgAgent->start(m_backend.data()); // one poll timer however often this runs
    if (!m_approvals->isPolling())
        m_approvals->start(m_backend.data());
    // Once started, the model follows a restarted backend by itself (it re-reads the address).
    if (!m_activity->isStarted())
        m_activity->start(m_endpoint);
    finishBootIfComplete();
}

void ContentView::finishBootIfComplete()
{
    // A ready backend completes start-up: also one that came back after the boot had failed.
    if (m_bootProgress) {
        if (m_bootProgress->hasFinished())
            return;
        m_bootProgress->finish();
    }
    if (m_appState)
        m_appState->isLaunchComplete = true;
    allowProactiveWelcome();
}

void ContentView::handleBootFinished()
{
    if (!m_bootProgress || !m_bootProgress->hasFinished())
        return;
    if (m_appState)
        m_appState->isLaunchComplete = true;
    allowProactiveWelcome();
}

void ContentView::allowProactiveWelcome()
{
    // Whichever way start-up ends first lets the welcome through, once.
    if (m_chatViewModel->allowProactiveWelcome())
        return;
    m_chatViewModel->setAllowProactiveWelcome(true);
    QTimer::singleShot(0, m_chatViewModel, [chat = QPointer(m_chatViewModel)] {
        if (chat)
            chat->runDeferredWelcomeIfIdle();
    });
}

void ContentView::installKanbanLifecycleHandler()
{
    // The board's batches tell the chat which conversations' tasks moved.
    KanbanViewModel* kanban = RootView::environmentKanbanViewModel(this);
    if (!kanban)
        return;
    QPointer<ChatViewModel> chat = m_chatViewModel;
    kanban->onKanbanLifecycleBatch = [chat](const QSet<QString>& threadIDs) {
        if (chat)
            chat->handleKanbanLifecycleBatch(threadIDs);
    };
}

void ContentView::bindChat(bool ready)
{
    if (!m_endpoint)
        return;
    if (ready) {
        installKanbanLifecycleHandler();
        if (!m_chatBound) {
            m_chatBound = true;
            m_chatAttached = true;
            m_chatViewModel->connect(m_endpoint, m_threadID);
        } else if (!m_chatAttached) {
            // A restarted backend: the same conversation, a fresh stream.
            m_chatAttached = true;
            m_chatViewModel->reconnectStream(m_endpoint, m_threadID);
        }
        return;
    }
    if (!m_chatAttached)
        return;
    m_chatAttached = false;
    // The backend went away: a running reply is kept as interrupted, and the stream stops.
    if (m_chatViewModel->sendButtonState() == QLatin1String("stop"))
        m_chatViewModel->markReplyInterrupted(std::nullopt, true);
    else
        m_chatViewModel->stopEventStream();
}
