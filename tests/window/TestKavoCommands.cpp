#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/KavoNotifications.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "platform/AccessibleCover.h"
#include "platform/HotkeyManager.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "window/ConversationCommands.h"
#include "window/KavoCommands.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QDir>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <memory>

// The menu bar: titles, key equivalents and enabled states follow the acting state hub, and the
// items call its callbacks.
class TestKavoCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<QMainWindow> m_window;
    AppState* m_state = nullptr;
    HotkeyManager* m_dashboard = nullptr;
    BackgroundAgentManager* m_agent = nullptr;
    KavoCommands* m_commands = nullptr;

    QAction* item(const QString& title) const
    {
        QAction* action = m_commands->actionNamed(title);
        if (!action)
            qWarning() << "no item" << title;
        return action;
    }

    bool enabled(const QString& title) const
    {
        QAction* action = item(title);
        return action && action->isEnabled();
    }

private slots:
    void init()
    {
        // The items act once the agreement is accepted (before it, see TestShellMenus).
        UserDefaults::standard().setValue(QStringLiteral("kavo_eula_accepted_version_v1"), QStringLiteral("0.9.3"));
        m_window = std::make_unique<QMainWindow>();
        m_state = new AppState(m_window.get());
        m_dashboard = new HotkeyManager(HotkeyProfile::dashboard, m_window.get());
        m_agent = new BackgroundAgentManager(m_window.get());
        m_commands = new KavoCommands(m_state, m_agent, nullptr, m_dashboard, nullptr, nullptr, m_window.get());
        m_commands->install(m_window->menuBar());
    }

    void cleanup()
    {
        m_window.reset();
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void menusInOrder()
    {
        QStringList titles;
        for (QAction* menu : m_window->menuBar()->actions())
            titles << menu->text();
        QCOMPARE(titles, (QStringList{"&Kavo", "&File", "&Edit", "&View", "&Agent", "&Window", "&Help"}));
    }

    void beforeCallbacksAreInstalled_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("isEnabled");
        for (const char* title : {"New Conversation", "Rename Tab", "Close Tab", "About Kavo…", "About Kavo… (Help)",
                                  "License Agreement…", "Open Source Acknowledgements…", "Open Knowledge Library…",
                                  "Export Conversation...", "Export All Conversations...", "Backup...", "Copy Last Reply",
                                  "Find", "Kavo Documentation…", "Open Diagnostics…"})
            QTest::newRow(title) << title << true;
        for (const char* title : {"Command Palette…", "Reopen Closed Tab", "Duplicate Tab", "Share Conversation...",
                                  "Add Documents…", "Add from Web…", "New Folder", "Show Workspace in File Manager…",
                                  "Dashboard", "Kanban Board", "AgentStatus", "Balance Chat and Inspector",
                                  "Welcome Tour…", "Keyboard Shortcuts…"})
            QTest::newRow(title) << title << false;
    }

    void beforeCallbacksAreInstalled()
    {
        QFETCH(QString, title);
        QFETCH(bool, isEnabled);
        QVERIFY(item(title));
        QCOMPARE(enabled(title), isEnabled);
    }

    void itemsCallTheActingHub()
    {
        QStringList calls;
        m_state->commands()->onSelectWorkspaceMode = [&](MainWorkspaceMode mode) { calls << MainWorkspaceModes::rawValue(mode); };
        m_state->commands()->onSelectTabByIndex = [&](int index) { calls << QString::number(index); };
        m_state->commands()->onShellConfirmationChoice = [&](const QString& choice) { calls << choice; };
        m_state->commands()->onShowLegalDocument = [&](BundledLegalDocuments::Document d) { calls << BundledLegalDocuments::rawValue(d); };
        m_state->setCanCycleConversationTabs(true);
        m_state->setHasPendingShellConfirmation(true);
        m_commands->refresh();

        const QList<QAction*> all = m_commands->managedActions();
        const auto byKey = [&](const QKeySequence& key) -> QAction* {
            for (QAction* action : all) {
                if (action->shortcut() == key)
                    return action;
            }
            return nullptr;
        };
        byKey(QKeySequence(Qt::CTRL | Qt::META | Qt::Key_2))->trigger();
        byKey(QKeySequence(Qt::CTRL | Qt::META | Qt::Key_4))->trigger();
        byKey(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_9))->trigger();
        byKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D))->trigger();
        item("License Agreement…")->trigger();
        item("Open Source Acknowledgements…")->trigger();
        QCOMPARE(calls, (QStringList{"vault", "results", "8", "deny", "EULA", "THIRD_PARTY_NOTICES"}));
        QVERIFY(!byKey(QKeySequence(Qt::CTRL | Qt::META | Qt::Key_3)));
        QVERIFY(byKey(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_3))->text().startsWith(QStringLiteral("Jump to Tab 3 (")));

        // A pending shell confirmation greys the dashboard out even with its callback.
        m_state->commands()->onToggleDashboard = [] {};
        m_commands->refresh();
        QVERIFY(!enabled("Dashboard"));
        m_state->setHasPendingShellConfirmation(false);
        QVERIFY(enabled("Dashboard"));
        QVERIFY(!enabled("Allow Shell Command Once (" + QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A).toString(QKeySequence::NativeText) + ")"));
    }

    void focusedHubWinsOverTheApplicationsOwn()
    {
        AppState focused;
        int own = 0;
        int other = 0;
        m_state->commands()->onShowCommandPalette = [&] { ++own; };
        focused.commands()->onShowCommandPalette = [&] { ++other; };
        m_commands->setFocusedAppState(&focused);
        item("Command Palette…")->trigger();
        focused.setCanReopenClosedTab(true);
        QVERIFY(enabled("Reopen Closed Tab"));
        m_commands->setFocusedAppState(nullptr);
        QVERIFY(!enabled("Reopen Closed Tab"));
        item("Command Palette…")->trigger();
        QCOMPARE((QPair<int, int>{own, other}), (QPair<int, int>{1, 1}));
    }

    void ctrlFFindsInTheWorkspaceShown()
    {
        int searches = 0;
        int vaultFinds = 0;
        m_state->commands()->onToggleSearch = [&searches] { ++searches; };
        m_state->commands()->onToggleVaultFind = [&vaultFinds] { ++vaultFinds; };
        m_window->setCentralWidget(new QWidget);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE((QPair<int, int>{searches, vaultFinds}), (QPair<int, int>{1, 0}));
        m_state->workspaceModeIsVault = true;
        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE((QPair<int, int>{searches, vaultFinds}), (QPair<int, int>{1, 1}));
    }

    // Keys held on a layer over the content (the board) leave the content beneath alone; the
    // application's own commands still answer.
    void contentCommandsWaitWhileTheKeysAreOnACover_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("onCover");
        QTest::addColumn<int>("runs");
        const int ctrl = int(Qt::ControlModifier);
        const int ctrlSuper = int(Qt::ControlModifier | Qt::MetaModifier);
        QTest::newRow("find in conversation, on the cover") << int(Qt::Key_F) << ctrl << true << 0;
        QTest::newRow("find in conversation, in the content") << int(Qt::Key_F) << ctrl << false << 1;
        QTest::newRow("close tab, on the cover") << int(Qt::Key_W) << ctrl << true << 0;
        QTest::newRow("activity inspector, on the cover") << int(Qt::Key_A) << ctrlSuper << true << 0;
        QTest::newRow("activity inspector, in the content") << int(Qt::Key_A) << ctrlSuper << false << 1;
        QTest::newRow("command palette, on the cover") << int(Qt::Key_K) << ctrl << true << 1;
    }
    void contentCommandsWaitWhileTheKeysAreOnACover()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, onCover);
        QFETCH(int, runs);
        int ran = 0;
        AppCommands* commands = m_state->commands();
        for (AppCommands::Action* action : {&commands->onToggleSearch, &commands->onCloseTab,
                                            &commands->onToggleActivityPane, &commands->onShowCommandPalette})
            *action = [&ran] { ++ran; };
        auto* content = new QWidget;
        auto* beneath = new QPushButton(QStringLiteral("Beneath"), content);
        auto* layer = new QWidget(content);
        auto* onLayer = new QPushButton(QStringLiteral("Back to Chat"), layer);
        m_window->setCentralWidget(content);
        m_window->resize(400, 300);
        layer->setGeometry(content->rect());
        layer->raise();
        AccessibleCover::setCovering(layer, true);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QPushButton* holder = onCover ? onLayer : beneath;
        if (!onCover)
            layer->hide();
        holder->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(holder->hasFocus());
        QTest::keyClick(holder, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(ran, runs);
    }

    void titlesFollowTheHub()
    {
        QAction* find = item("Find");
        QCOMPARE(find->text(), QStringLiteral("Find in Conversation"));
        QCOMPARE(find->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        m_state->workspaceModeIsVault = true;
        m_state->workspaceModeIsKnowledge = true;
        m_state->selectedThreadID = QStringLiteral("t-1");
        m_commands->refresh();
        QCOMPARE(find->text(), QStringLiteral("Find in Note"));
        QVERIFY(enabled("Add Documents…"));
        QVERIFY(enabled("Share Conversation..."));

        QCOMPARE(item("Dashboard")->text(), QStringLiteral("Dashboard (Shift+Alt+D)"));
        QCOMPARE(item("Dashboard")->shortcut(), QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_D));
        QCOMPARE(KavoCommands::dashboardTitle(QStringLiteral("hyper+?")), QStringLiteral("Dashboard (HYPER+?)"));

        QCOMPARE(item("AgentStatus")->text(), QStringLiteral("Background Agent: Unknown"));
        QCOMPARE(KavoCommands::agentStatusTitle(QStringLiteral("running")), QStringLiteral("Background Agent: Running"));
        QCOMPARE(KavoCommands::agentStatusTitle(QStringLiteral("stopped")), QStringLiteral("Background Agent: Stopped"));
    }

    // A screen reader hears an item by its title, and its key as the key of its own.
    void itemsAreHeardByTheirTitleAlone_data()
    {
        QTest::addColumn<QString>("menuTitle");
        for (const char* title : {"&Kavo", "&File", "&Edit", "&View", "&Agent", "&Window", "&Help"})
            QTest::newRow(title) << QString::fromUtf8(title);
    }

    void itemsAreHeardByTheirTitleAlone()
    {
        QFETCH(QString, menuTitle);
        QMenu* menu = nullptr;
        for (QAction* action : m_window->menuBar()->actions())
            if (action->text() == menuTitle)
                menu = action->menu();
        QVERIFY(menu);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(element);
        QStringList keyed;
        for (int index = 0; index < element->childCount(); ++index) {
            const QString name = element->child(index)->text(QAccessible::Name);
            if (name.contains(QLatin1Char('\t')))
                keyed << name;
        }
        QVERIFY2(keyed.isEmpty(), qPrintable(keyed.join(QStringLiteral(", "))));
    }

    void findItemKeepsItsKeyApart()
    {
        QAction* find = item("Find");
        QMenu* menu = find->associatedObjects().isEmpty() ? nullptr : qobject_cast<QMenu*>(find->associatedObjects().first());
        QVERIFY(menu);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(menu);
        const int index = int(menu->actions().indexOf(find));
        QCOMPARE(element->child(index)->text(QAccessible::Name), QStringLiteral("Find in Conversation"));
        QCOMPARE(element->child(index)->text(QAccessible::Accelerator), QKeySequence(Qt::CTRL | Qt::Key_F).toString());
    }

    void unparsableDashboardKeyFallsBack()
    {
        UserDefaults::standard().setValue(QStringLiteral("dashboard_hotkey"), QStringLiteral("shift+nothing"));
        HotkeyManager manager(HotkeyProfile::dashboard);
        QCOMPARE(KavoCommands::dashboardKeySequence(&manager), QKeySequence(Qt::META | Qt::ALT | Qt::Key_D));
    }

    void knowledgeLibraryPostsWithoutCallback()
    {
        int posted = 0;
        QObject context;
        Notifications::addObserver(KavoNotification::openKnowledgeLibrary, &context,
                                   [&](const Notification&) { ++posted; });
        item("Open Knowledge Library…")->trigger();
        QCOMPARE(posted, 1);
        int called = 0;
        m_state->commands()->onOpenKnowledgeLibrary = [&](const std::optional<QVariantMap>& request) { called += request ? 10 : 1; };
        m_commands->openKnowledgeLibrary();
        QCOMPARE((QPair<int, int>{posted, called}), (QPair<int, int>{1, 1}));
    }

    void revealWorkspaceNeedsAPath_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("isEnabled");
        QTest::newRow("blanks only") << " \n\t" << false;
        QTest::newRow("padded folder") << "  " + QDir::tempPath() + "\n" << true;
    }

    void revealWorkspaceNeedsAPath()
    {
        QFETCH(QString, stored);
        QFETCH(bool, isEnabled);
        UserDefaults::standard().setValue(ConversationCommands::workspacePathKey, stored);
        m_commands->refresh();
        QCOMPARE(enabled("Show Workspace in File Manager…"), isEnabled);
    }

    void keysFollowCallbacksInstalledWithoutNotice()
    {
        int palettes = 0;
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        m_state->commands()->onShowCommandPalette = [&] { ++palettes; };
        QTest::keyClick(m_window.get(), Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(palettes, 1);
    }

    void updateCheckAnswers()
    {
        QStringList answers;
        m_commands->showUpdateAnswer = [&](const QString& text) { answers << text; };
        item("Check for Updates…")->trigger();
        QCOMPARE(answers, QStringList{KavoCommands::updateAnswerText});
    }
};

KAVO_TEST(TestKavoCommands)
#include "TestKavoCommands.moc"
