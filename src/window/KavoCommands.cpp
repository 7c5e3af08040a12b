#include "window/KavoCommands.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/IntentNotifications.h"
#include "app/KavoNotifications.h"
#include "app/PythonBackend.h"
#include "chat/engine/BackgroundAgentLogModel.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "chat/transcript/BackgroundAgentLogController.h"
#include "chat/transcript/BackgroundAgentLogView.h"
#include "design/SymbolIcon.h"
#include "platform/AccessibleCover.h"
#include "platform/HotkeyManager.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/ShortcutText.h"
#include "platform/Updater.h"
#include "platform/UserDefaults.h"
#include "settings/EULAAcceptance.h"
#include "text/DesktopLinks.h"
#include "trust/AboutYouWindow.h"
#include "window/ConversationCommands.h"
#include "window/ConversationExportCommands.h"
#include "window/DataCommandFrame.h"
#include "window/DataPackageCommands.h"
#include "window/EncryptionKeyCommands.h"

#include <QAction>
#include <QByteArray>
#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QStyleOptionMenuItem>
#include <QWidget>

namespace {

bool kavoCommandsAlways(AppState*)
{
    return true;
}

// Marks an item whose title already spells out its key.
const char* const kavoCommandsTitleNamesKey = "kavoTitleNamesKey";

// A menu bar menu whose items name their key once, in the desktop's words: Qt adds the key
// column beside every item with a key, also beside a title that spells the key out itself. The
// key stays out of the titles, which a screen reader hears as the items' names.
class KavoCommandsMenu : public QMenu
{
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        QMenu::initStyleOption(option, action);
        const qsizetype tab = option->text.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            return;
        option->text.truncate(tab);
        if (!action->property(kavoCommandsTitleNamesKey).toBool())
            option->text += QLatin1Char('\t') + ShortcutText::of(action->shortcut());
    }
};

QMenu* addKavoCommandsMenu(QMenuBar* bar, const QString& title)
{
    auto* menu = new KavoCommandsMenu(title, bar);
    bar->addMenu(menu);
    return menu;
}

} // namespace

KavoCommands::KavoCommands(AppState* appState, BackgroundAgentManager* bgAgent, PythonBackend* backend,
                           HotkeyManager* dashboardHotkeyManager, Updater* updaterController, DataCommandPrompter* prompter,
                           QObject* parent)
    : QObject(parent)
    , m_appState(appState)
    , m_bgAgent(bgAgent)
    , m_backend(backend)
    , m_dashboardHotkeyManager(dashboardHotkeyManager)
    , m_updaterController(updaterController)
    , m_conversations(new ConversationCommands(this))
    , m_exports(new ConversationExportCommands(prompter, this))
    , m_packages(new DataPackageCommands(prompter, this))
    , m_keys(new EncryptionKeyCommands(prompter, this))
    , m_tasks(std::make_unique<DataCommandTasks>())
{
    m_agreementAccepted = EULAAcceptance::isCurrentVersionAccepted();
    UserDefaults::standard().observe(QString::fromLatin1(EULAAcceptance::kDefaultsKey), this, [this] {
        m_agreementAccepted = EULAAcceptance::isCurrentVersionAccepted();
        refresh();
    });
    observe(appState);
    if (bgAgent)
        connect(bgAgent, &BackgroundAgentManager::statusChanged, this, &KavoCommands::refresh);
    if (dashboardHotkeyManager)
        connect(dashboardHotkeyManager, &HotkeyManager::keyChanged, this, &KavoCommands::refresh);
    if (backend)
        connect(backend, &PythonBackend::stateChanged, this, &KavoCommands::refresh);
}

KavoCommands::~KavoCommands() = default;

void KavoCommands::observe(AppState* state)
{
    QList<QMetaObject::Connection> connections;
    if (!state)
        return;
    for (auto signal : {&AppState::canReopenClosedTabChanged, &AppState::canDuplicateTabChanged,
                        &AppState::canCycleConversationTabsChanged, &AppState::hasPendingShellConfirmationChanged})
        connections << connect(state, signal, this, &KavoCommands::refresh);
    if (state == m_appState)
        return; // the application's hub is observed for the life of the commands
    m_focusedConnections = connections;
}

void KavoCommands::setFocusedAppState(AppState* state)
{
    if (m_focusedAppState == state)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_focusedConnections))
        disconnect(connection);
    m_focusedConnections.clear();
    m_focusedAppState = state;
    if (state && state != m_appState)
        observe(state);
    refresh();
}

AppState* KavoCommands::actingState() const
{
    return m_focusedAppState ? m_focusedAppState.data() : m_appState.data();
}

QString KavoCommands::titleWithKey(const QString& title, const QKeySequence& key)
{
    return title + QStringLiteral(" (") + ShortcutText::of(key) + QLatin1Char(')');
}

QString KavoCommands::dashboardTitle(const QString& key)
{
    return tr("Dashboard (") + HotkeyManager::shortcutDisplayString(key) + QLatin1Char(')');
}

QKeySequence KavoCommands::dashboardKeySequence(const HotkeyManager* manager)
{
    const QKeySequence parsed = manager ? manager->keyboardShortcut() : QKeySequence();
    if (!parsed.isEmpty())
        return parsed;
    return QKeySequence(Qt::META | Qt::ALT | Qt::Key_D);
}

QString KavoCommands::agentStatusTitle(const QString& statusRawValue)
{
    QString word = QStringLiteral("Unknown");
    if (statusRawValue == QLatin1String("running"))
        word = QStringLiteral("Running");
    else if (statusRawValue == QLatin1String("stopped"))
        word = QStringLiteral("Stopped");
    return QStringLiteral("Background Agent: ") + word;
}

QAction* KavoCommands::addItem(QMenu* menu, const QString& title, const QKeySequence& key,
                               std::function<bool(AppState*)> enabled, std::function<void(AppState*)> trigger)
{
    auto* action = menu->addAction(title);
    action->setObjectName(title);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    // The hub is resolved again when the item is chosen.
    connect(action, &QAction::triggered, this, [this, trigger] { trigger(actingState()); });
    m_items.append({action, nullptr, std::move(enabled)});
    return action;
}

QAction* KavoCommands::addItemSpellingKey(QMenu* menu, const QString& title, const QKeySequence& key,
                                          std::function<bool(AppState*)> enabled, std::function<void(AppState*)> trigger)
{
    QAction* action = addItem(menu, titleWithKey(title, key), key, std::move(enabled), std::move(trigger));
    action->setProperty(kavoCommandsTitleNamesKey, true);
    return action;
}

void KavoCommands::keepUsableBeforeAgreement()
{
    m_items.last().usableBeforeAgreement = true;
}

void KavoCommands::keepToUncoveredContent()
{
    m_items.last().actsOnContent = true;
}

void KavoCommands::install(QMenuBar* menuBar)
{
    buildApplicationMenu(menuBar);
    buildFileMenu(menuBar);
    buildEditMenu(menuBar);
    buildViewMenu(menuBar);
    buildAgentMenu(menuBar);
    buildWindowMenu(menuBar);
    buildHelpMenu(menuBar);
    for (QMenu* menu : menuBar->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &KavoCommands::refresh);
    m_window = menuBar->window();
    qApp->installEventFilter(this);
    refresh();
}

bool KavoCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && m_window && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == m_window)
        refresh();
    return QObject::eventFilter(watched, event);
}

void KavoCommands::buildApplicationMenu(QMenuBar* bar)
{
    QMenu* menu = addKavoCommandsMenu(bar, tr("&Kavo"));
    addItem(menu, tr("About Kavo…"), {}, kavoCommandsAlways, [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onShowAboutKavo); });
    keepUsableBeforeAgreement();
    addItem(menu, tr("Check for Updates…"), {}, kavoCommandsAlways, [this](AppState*) { checkForUpdates(); });
    menu->addSeparator();
    // Only the main window carries the menu bar, yet the application's own commands answer their
    // keys from every window of Kavo (Settings, search, shortcuts), as a desktop user expects.
    addItem(menu, tr("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), kavoCommandsAlways, [this](AppState*) {
        if (onShowSettings)
            onShowSettings();
    })->setShortcutContext(Qt::ApplicationShortcut);
    menu->addSeparator();
    addItem(menu, tr("Quit Kavo"), QKeySequence(Qt::CTRL | Qt::Key_Q), kavoCommandsAlways, [this](AppState*) {
        if (onQuit)
            onQuit();
    })->setShortcutContext(Qt::ApplicationShortcut);
    keepUsableBeforeAgreement();
}

void KavoCommands::buildFileMenu(QMenuBar* bar)
{
    QMenu* menu = addKavoCommandsMenu(bar, tr("&File"));
    addItem(menu, tr("Command Palette…"), QKeySequence(Qt::CTRL | Qt::Key_K),
            [](AppState* s) { return s && s->commands()->onShowCommandPalette; },
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onShowCommandPalette); });
    menu->addSeparator();
    addItem(menu, tr("New Conversation"), QKeySequence(Qt::CTRL | Qt::Key_N), kavoCommandsAlways,
            [this](AppState*) { createConversation(); });
    keepToUncoveredContent();
    addItem(menu, tr("Rename Tab"), {}, kavoCommandsAlways, [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onRenameTab); });
    keepToUncoveredContent();
    addItem(menu, tr("Close Tab"), QKeySequence(Qt::CTRL | Qt::Key_W), kavoCommandsAlways,
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onCloseTab); });
    keepToUncoveredContent();
    addItem(menu, tr("Reopen Closed Tab"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
            [](AppState* s) { return s && s->canReopenClosedTab(); },
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onReopenClosedTab); });
    keepToUncoveredContent();
    addItem(menu, tr("Duplicate Tab"), QKeySequence(Qt::CTRL | Qt::META | Qt::Key_D),
            [](AppState* s) { return s && s->canDuplicateTab(); },
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onDuplicateTab); });
    keepToUncoveredContent();
    menu->addSeparator();

    using Export = ConversationExportCommands;
    const auto exportItem = [this, menu](const QString& title, Export::Command command,
                                         std::function<bool(AppState*)> enabled = kavoCommandsAlways) {
        addItem(menu, title, {}, std::move(enabled), [this, command](AppState* s) { m_exports->launch(command, s); });
    };
    exportItem(tr("Export Conversation..."), &Export::exportConversation);
    exportItem(tr("Export Conversation as Markdown..."), &Export::exportConversationAsMarkdown);
    exportItem(tr("Export All Conversations..."), &Export::exportAllConversations);
    exportItem(tr("Share Conversation..."), &Export::shareCurrentConversation,
               [](AppState* s) { return s && !s->selectedThreadID.isEmpty(); });
    menu->addSeparator();

    using Packages = DataPackageCommands;
    const auto packageItem = [this, menu](const QString& title, Packages::Command command) {
        addItem(menu, title, {}, kavoCommandsAlways, [this, command](AppState* s) { m_packages->launch(command, s); });
    };
    packageItem(tr("Backup..."), &Packages::createBackup);
    packageItem(tr("Restore from Backup..."), &Packages::restoreBackup);
    menu->addSeparator();
    packageItem(tr("Export Agent..."), &Packages::exportAgentPackage);
    packageItem(tr("Import Agent..."), &Packages::importAgentPackage);
    packageItem(tr("Export Migration Package..."), &Packages::exportMigrationPackage);
    packageItem(tr("Import Migration Package..."), &Packages::importMigrationPackage);
    menu->addSeparator();
    addItem(menu, tr("Export Encryption Key..."), {}, kavoCommandsAlways,
            [this](AppState* s) { m_keys->launch(&EncryptionKeyCommands::exportEncryptionKey, s); });
    addItem(menu, tr("Import Encryption Key..."), {}, kavoCommandsAlways,
            [this](AppState* s) { m_keys->launch(&EncryptionKeyCommands::importEncryptionKey, s); });
    menu->addSeparator();

    addItem(menu, tr("Open Knowledge Library…"), {}, kavoCommandsAlways, [this](AppState*) { openKnowledgeLibrary(); });
    const auto inKnowledge = [](AppState* s) { return s && s->workspaceModeIsKnowledge; };
    addItem(menu, tr("Add Documents…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), inKnowledge,
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onKnowledgeAddDocuments); });
    keepToUncoveredContent();
    addItem(menu, tr("Add from Web…"), {}, inKnowledge,
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onKnowledgeAddFromWeb); });
    keepToUncoveredContent();
    addItem(menu, tr("New Folder"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), inKnowledge,
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onKnowledgeNewFolder); });
    keepToUncoveredContent();
    addItem(menu, tr("Open About You…"), {}, kavoCommandsAlways, [](AppState*) { showAboutYouWindow(); });
    addItem(menu, tr("Show Workspace in File Manager…"), {},
            [](AppState*) { return !ConversationCommands::workspacePath().isEmpty(); },
            [this](AppState*) { m_conversations->revealWorkspaceInFinder(); });
}

void KavoCommands::buildEditMenu(QMenuBar* bar)
{
    QMenu* menu = addKavoCommandsMenu(bar, tr("&Edit"));
    // The standard editing group acts on the focused text field.
    const auto forward = [](const char* slot) {
        return [slot](AppState*) {
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus->metaObject()->indexOfMethod(QByteArray(slot) + "()") >= 0)
                QMetaObject::invokeMethod(focus, slot);
        };
    };
    const auto editItem = [this, menu, forward](const QString& title, QKeySequence::StandardKey key, const char* slot) {
        addItem(menu, title, key, kavoCommandsAlways, forward(slot));
        keepUsableBeforeAgreement(); // the agreement's and the wizard's own fields
    };
    editItem(tr("Undo"), QKeySequence::Undo, "undo");
    editItem(tr("Redo"), QKeySequence::Redo, "redo");
    menu->addSeparator();
    editItem(tr("Cut"), QKeySequence::Cut, "cut");
    editItem(tr("Copy"), QKeySequence::Copy, "copy");
    editItem(tr("Paste"), QKeySequence::Paste, "paste");
    editItem(tr("Select All"), QKeySequence::SelectAll, "selectAll");
    menu->addSeparator();
    ConversationCommands* commands = m_conversations;
    addItem(menu, tr("Copy Last Reply"), {}, kavoCommandsAlways, [commands](AppState* s) { commands->copyLastReply(s); });
    addItem(menu, tr("Regenerate Last Reply"), {}, kavoCommandsAlways,
            [commands](AppState* s) { commands->regenerateLastReply(s); });
    keepToUncoveredContent();
    addItem(menu, tr("Edit Last Message"), {}, kavoCommandsAlways, [commands](AppState* s) { commands->editLastMessage(s); });
    keepToUncoveredContent();
    menu->addSeparator();
    addItem(menu, tr("Summarize Conversation"), {}, kavoCommandsAlways,
            [commands](AppState* s) { commands->summarizeConversation(s); });
    keepToUncoveredContent();
    menu->addSeparator();
    // Ctrl+F acts through the hub in every workspace (the note's find bar in the vault); the
    // window that installs these menus turns the chat screen's own binding off.
    const QKeySequence findSequence(Qt::CTRL | Qt::Key_F);
    QAction* find = addItem(menu, tr("Find in Conversation"), findSequence, kavoCommandsAlways,
                            [commands](AppState* s) { commands->toggleFind(s); });
    keepToUncoveredContent();
    m_items.last().title = [](AppState* s) {
        return s && s->workspaceModeIsVault ? tr("Find in Note") : tr("Find in Conversation");
    };
    find->setObjectName(QStringLiteral("Find"));
    // The key the shortcut list and the palette name for it.
    addItem(menu, tr("Search All Conversations..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), kavoCommandsAlways,
            [commands](AppState* s) { commands->searchAllConversations(s); });
    menu->addSeparator();
    addItem(menu, tr("Toggle Hands-Free Voice"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), kavoCommandsAlways,
            [commands](AppState* s) { commands->toggleHandsFreeVoice(s); });
}

void KavoCommands::buildViewMenu(QMenuBar* bar)
{
    QMenu* menu = addKavoCommandsMenu(bar, tr("&View"));
    m_dashboardItem = addItem(
        menu, dashboardTitle(m_dashboardHotkeyManager ? m_dashboardHotkeyManager->key() : QString()), {},
        [](AppState* s) { return s && s->commands()->onToggleDashboard && !s->hasPendingShellConfirmation(); },
        [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onToggleDashboard); });
    m_dashboardItem->setObjectName(QStringLiteral("Dashboard"));
    m_dashboardItem->setProperty(kavoCommandsTitleNamesKey, true);
    m_items.last().title = [this](AppState*) {
        return dashboardTitle(m_dashboardHotkeyManager ? m_dashboardHotkeyManager->key() : QString());
    };
    addItem(menu, tr("Kanban Board"), {}, [](AppState* s) { return s && s->commands()->onToggleKanban; },
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onToggleKanban); });
}

void KavoCommands::buildAgentMenu(QMenuBar* bar)
{
    QMenu* menu = addKavoCommandsMenu(bar, tr("&Agent"));
    m_agentStatusItem = addItem(menu, agentStatusTitle(QString()), {}, [](AppState*) { return false; }, [](AppState*) {});
    m_agentStatusItem->setObjectName(QStringLiteral("AgentStatus"));
    m_items.last().title = [this](AppState*) { return agentStatusTitle(m_bgAgent ? m_bgAgent->statusRawValue() : QString()); };
    menu->addSeparator();
    const auto agentItem = [this, menu](const QString& title, const QString& word) {
        addItem(menu, title, {}, kavoCommandsAlways, [this, word](AppState*) { runAgentAction(word); });
    };
    agentItem(tr("Install Background Agent..."), QStringLiteral("install"));
    agentItem(tr("Uninstall Background Agent..."), QStringLiteral("uninstall"));
    menu->addSeparator();
    agentItem(tr("Start Background Agent"), QStringLiteral("start"));
    agentItem(tr("Stop Background Agent"), QStringLiteral("stop"));
    agentItem(tr("Restart Background Agent"), QStringLiteral("restart"));
    menu->addSeparator();
    addItem(menu, tr("Show Background Agent Log"), {}, kavoCommandsAlways, [this](AppState*) {
        BackgroundAgentLogController::show(m_backend.data(), [] {});
    });
}

void KavoCommands::buildWindowMenu(QMenuBar* bar)
{
    QMenu* menu = addKavoCommandsMenu(bar, tr("&Window"));
    const auto modeItem = [this, menu](const QString& title, int key, MainWorkspaceMode mode) {
        const QKeySequence sequence(Qt::CTRL | Qt::META | key);
        addItemSpellingKey(menu, title, sequence, [](AppState* s) { return s && s->commands()->onSelectWorkspaceMode; },
                [mode](AppState* s) { if (s) AppCommands::invoke(s->commands()->onSelectWorkspaceMode, mode); });
    };
    modeItem(tr("Show Chat"), Qt::Key_1, MainWorkspaceMode::Chat);
    modeItem(tr("Show Vault"), Qt::Key_2, MainWorkspaceMode::Vault);
    const QKeySequence knowledgeKey(Qt::CTRL | Qt::META | Qt::Key_5);
    addItemSpellingKey(menu, tr("Show Knowledge"), knowledgeKey, kavoCommandsAlways,
            [this](AppState*) { openKnowledgeLibrary(); });
    modeItem(tr("Show Results"), Qt::Key_4, MainWorkspaceMode::Results);
    menu->addSeparator();
    const QKeySequence activityKey(Qt::CTRL | Qt::META | Qt::Key_A);
    addItemSpellingKey(menu, tr("Toggle Activity Inspector"), activityKey,
            [](AppState* s) { return s && s->commands()->onToggleActivityPane; },
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onToggleActivityPane); });
    keepToUncoveredContent();
    const QKeySequence memoryKey(Qt::CTRL | Qt::META | Qt::Key_M);
    addItemSpellingKey(menu, tr("Toggle Memory Inspector"), memoryKey,
            [](AppState* s) { return s && s->commands()->onToggleMemoryInspectorPane; },
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onToggleMemoryInspectorPane); });
    keepToUncoveredContent();
    addItem(menu, tr("Balance Chat and Inspector"), {}, [](AppState* s) { return s && s->commands()->onSplitScreen; },
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onSplitScreen); });
    keepToUncoveredContent();
    menu->addSeparator();
    const auto canCycle = [](AppState* s) { return s && s->canCycleConversationTabs(); };
    const QKeySequence nextKey(Qt::CTRL | Qt::ALT | Qt::Key_Right);
    addItemSpellingKey(menu, tr("Select Next Tab"), nextKey, canCycle,
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onSelectNextTab); });
    keepToUncoveredContent();
    const QKeySequence previousKey(Qt::CTRL | Qt::ALT | Qt::Key_Left);
    addItemSpellingKey(menu, tr("Select Previous Tab"), previousKey, canCycle,
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onSelectPreviousTab); });
    keepToUncoveredContent();
    for (int number = 1; number <= 9; ++number) {
        const QKeySequence key(Qt::CTRL | Qt::ALT | (Qt::Key_0 + number));
        addItemSpellingKey(menu, tr("Jump to Tab %1").arg(number), key, canCycle,
                [this, number](AppState*) { selectTab(number); });
        keepToUncoveredContent();
    }
    menu->addSeparator();
    const auto pending = [](AppState* s) { return s && s->hasPendingShellConfirmation(); };
    const QKeySequence allowKey(Qt::CTRL | Qt::SHIFT | Qt::Key_A);
    addItemSpellingKey(menu, tr("Allow Shell Command Once"), allowKey, pending,
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onShellConfirmationChoice, QStringLiteral("allow_once")); });
    const QKeySequence denyKey(Qt::CTRL | Qt::SHIFT | Qt::Key_D);
    addItemSpellingKey(menu, tr("Deny Shell Command"), denyKey, pending,
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onShellConfirmationChoice, QStringLiteral("deny")); });
}

void KavoCommands::buildHelpMenu(QMenuBar* bar)
{
    QMenu* menu = addKavoCommandsMenu(bar, tr("&Help"));
    addItem(menu, tr("Welcome Tour…"), {}, [](AppState* s) { return s && s->commands()->onShowWelcomeTour; },
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onShowWelcomeTour); });
    addItem(menu, tr("Kavo Documentation…"), {}, kavoCommandsAlways, [this](AppState*) { openDocumentation(); });
    menu->addSeparator();
    QAction* about = addItem(menu, tr("About Kavo…"), {}, kavoCommandsAlways,
                             [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onShowAboutKavo); });
    about->setObjectName(QStringLiteral("About Kavo… (Help)"));
    keepUsableBeforeAgreement();
    addItem(menu, tr("License Agreement…"), {}, kavoCommandsAlways, [](AppState* s) {
        if (s)
            AppCommands::invoke(s->commands()->onShowLegalDocument, BundledLegalDocuments::Document::Eula);
    });
    addItem(menu, tr("Open Source Acknowledgements…"), {}, kavoCommandsAlways, [](AppState* s) {
        if (s)
            AppCommands::invoke(s->commands()->onShowLegalDocument, BundledLegalDocuments::Document::ThirdPartyNotices);
    });
    menu->addSeparator();
    addItem(menu, tr("Open Diagnostics…"), {}, kavoCommandsAlways, [this](AppState*) { openDiagnostics(); });
    addItem(menu, tr("Keyboard Shortcuts…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Slash),
            [](AppState* s) { return s && s->commands()->onShowShortcutCheatSheet; },
            [](AppState* s) { if (s) AppCommands::invoke(s->commands()->onShowShortcutCheatSheet); });
}

void KavoCommands::refresh()
{
    AppState* state = actingState();
    const bool keysOnCover = AccessibleCover::isWithinCover(QApplication::focusWidget());
    for (const Item& item : std::as_const(m_items)) {
        if (!item.action)
            continue;
        if (item.title) {
            const QString title = item.title(state);
            if (item.action->text() != title)
                item.action->setText(title);
        }
        item.action->setEnabled((m_agreementAccepted || item.usableBeforeAgreement) && !(item.actsOnContent && keysOnCover)
                                && item.enabled(state));
    }
    if (m_dashboardItem) {
        const QKeySequence key = dashboardKeySequence(m_dashboardHotkeyManager);
        if (m_dashboardItem->shortcut() != key)
            m_dashboardItem->setShortcut(key);
    }
    refreshAgentStatusIcon();
}

void KavoCommands::refreshAgentStatusIcon()
{
    if (!m_agentStatusItem)
        return;
    const QString status = m_bgAgent ? m_bgAgent->statusRawValue() : QString();
    const QPalette palette = QApplication::palette();
    QString symbol = QStringLiteral("questionmark.circle");
    QColor colour = palette.color(QPalette::Disabled, QPalette::WindowText);
    if (status == QLatin1String("running")) {
        symbol = QStringLiteral("checkmark.circle.fill");
        colour = QColor(0x34, 0xC7, 0x59);
    } else if (status == QLatin1String("stopped")) {
        symbol = QStringLiteral("stop.circle.fill");
        colour = palette.color(QPalette::PlaceholderText);
    }
    if (m_agentStatusItem->property("kavoStatusSymbol").toString() == status)
        return;
    m_agentStatusItem->setProperty("kavoStatusSymbol", status);
    m_agentStatusItem->setIcon(SymbolIcon::tinted(symbol, colour));
}

QAction* KavoCommands::actionNamed(const QString& title) const
{
    for (const Item& item : m_items) {
        if (item.action && (item.action->objectName() == title || item.action->text() == title))
            return item.action;
    }
    return nullptr;
}

QList<QAction*> KavoCommands::managedActions() const
{
    QList<QAction*> actions;
    for (const Item& item : m_items) {
        if (item.action)
            actions << item.action;
    }
    return actions;
}

void KavoCommands::createConversation()
{
    QPointer<KavoCommands> self = this;
    m_tasks->launch([self](CancelToken token) -> QCoro::Task<> {
        if (!self)
            co_return;
        AppState* state = self->actingState();
        if (!state || !state->commands()->onCreateConversation)
            co_return;
        const AppCommands::AsyncAction create = state->commands()->onCreateConversation;
        co_await token.task(create());
    });
}

void KavoCommands::openKnowledgeLibrary()
{
    AppState* state = actingState();
    if (state && state->commands()->onOpenKnowledgeLibrary) {
        AppCommands::invoke(state->commands()->onOpenKnowledgeLibrary, std::optional<QVariantMap>());
        return;
    }
    Notifications::post(KavoNotification::openKnowledgeLibrary);
}

void KavoCommands::selectTab(int number)
{
    if (AppState* state = actingState())
        AppCommands::invoke(state->commands()->onSelectTabByIndex, number - 1);
}

void KavoCommands::runAgentAction(const QString& word)
{
    if (m_bgAgent)
        m_bgAgent->performAction(word);
}

void KavoCommands::checkForUpdates()
{
    if (m_updaterController)
        m_updaterController->startUpdater();
    if (showUpdateAnswer) {
        showUpdateAnswer(updateAnswerText);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, tr("Check for Updates"), updateAnswerText, QMessageBox::Ok,
                                QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void KavoCommands::openDocumentation()
{
    const QUrl url(documentationAddress, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        qCCritical(lcMenuCommands) << "Invalid documentation base URL string";
        return;
    }
    // The link's home tells the user when the desktop cannot open it.
    if (!DesktopLinks::open(url))
        qCCritical(lcMenuCommands) << "Could not open documentation URL in browser";
}

void KavoCommands::openDiagnostics()
{
    openSettingsPane(KavoNotification::openDiagnosticsSettings);
}
