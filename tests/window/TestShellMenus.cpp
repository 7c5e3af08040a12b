#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BootWindowController.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "platform/HotkeyManager.h"
#include "platform/ShortcutText.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "text/DesktopLinks.h"
#include "window/KavoApp.h"
#include "window/KavoCommands.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QRegularExpression>
#include <QTest>

#include <memory>

// The menu bar as a new user meets it: before the agreement is accepted only About, Quit and the
// editing of the focused field act; the Window menu's workspace items; shortcut texts in the
// desktop's key names; a documentation link the desktop cannot open says so.
namespace {

// The texts a menu draws for its items, the key column after a tab.
class ShellMenusDrawnTexts : public QProxyStyle
{
public:
    QStringList texts;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_MenuItem) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
                item && item->menuItemType == QStyleOptionMenuItem::Normal)
                const_cast<ShellMenusDrawnTexts*>(this)->texts << item->text;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// How often `drawn` names `key`: in the title's parentheses and in the key column, in either
// order of its modifiers.
int shellMenusKeyNamings(const QString& drawn, const QKeySequence& key)
{
    const auto parts = [](const QString& text) {
        QStringList list = text.split(QLatin1Char('+'));
        list.sort();
        return list;
    };
    const QStringList wanted = parts(ShortcutText::of(key));
    const QStringList alsoWanted = parts(HotkeyManager::shortcutDisplayString(QStringLiteral("shift+alt+d")));
    const qsizetype tab = drawn.indexOf(QLatin1Char('\t'));
    const QString title = tab < 0 ? drawn : drawn.left(tab);
    int namings = 0;
    // The column is Qt's native text (the application's own translation names the Super key).
    if (tab >= 0 && (parts(drawn.mid(tab + 1)) == wanted || parts(drawn.mid(tab + 1)) == parts(key.toString(QKeySequence::NativeText))))
        ++namings;
    static const QRegularExpression spelled(QStringLiteral("\\(([^()]+)\\)$"));
    if (const QRegularExpressionMatch match = spelled.match(title); match.hasMatch()) {
        const QStringList inTitle = parts(match.captured(1));
        if (inTitle == wanted || inTitle == alsoWanted)
            ++namings;
    }
    return namings;
}

} // namespace

class TestShellMenus : public QObject
{
    Q_OBJECT

    std::unique_ptr<QMainWindow> m_window;
    AppState* m_state = nullptr;
    KavoCommands* m_commands = nullptr;

    void build()
    {
        m_window = std::make_unique<QMainWindow>();
        m_state = new AppState(m_window.get());
        // Every callback installed: what greys an item out here is the agreement alone.
        m_state->commands()->onShowAboutKavo = [] {};
        m_state->commands()->onShowCommandPalette = [] {};
        m_state->commands()->onSelectWorkspaceMode = [](MainWorkspaceMode) {};
        m_state->commands()->onToggleDashboard = [] {};
        m_state->commands()->onToggleKanban = [] {};
        m_state->commands()->onShowWelcomeTour = [] {};
        m_state->commands()->onShowShortcutCheatSheet = [] {};
        m_state->commands()->onToggleActivityPane = [] {};
        m_commands = new KavoCommands(m_state, new BackgroundAgentManager(m_window.get()), nullptr,
                                      new HotkeyManager(HotkeyProfile::dashboard, m_window.get()), nullptr, nullptr,
                                      m_window.get());
        m_commands->onShowSettings = [] {};
        m_commands->onQuit = [] {};
        m_commands->install(m_window->menuBar());
    }

    QAction* item(const QString& title) const { return m_commands->actionNamed(title); }

    static QList<QAction*> menuItems(QMenuBar* bar, const QString& menuTitle)
    {
        for (QAction* top : bar->actions()) {
            if (top->text().remove(QLatin1Char('&')) == menuTitle && top->menu())
                return top->menu()->actions();
        }
        return {};
    }

    static void acceptAgreement()
    {
        UserDefaults::standard().setValue(QStringLiteral("kavo_eula_accepted_version_v1"), QStringLiteral("0.9.3"));
    }

private slots:
    void init() { BootWindowController::shared().resetForTesting(); }

    void cleanup()
    {
        m_window.reset();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(window))
                delete window;
        }
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
        QFile::remove(QDir::homePath() + QStringLiteral("/.kavo/.eula_acceptance.json"));
    }

    void onlyAboutQuitAndEditingActBeforeTheAgreement_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("actsBefore");
        for (const char* title : {"About Kavo…", "About Kavo… (Help)", "Quit Kavo", "Copy", "Paste", "Select All"})
            QTest::newRow(title) << title << true;
        for (const char* title : {"Settings…", "Check for Updates…", "Command Palette…", "New Conversation",
                                  "Close Tab", "Export Conversation...", "Backup...", "Restore from Backup...",
                                  "Export Agent...", "Import Agent...", "Import Migration Package...",
                                  "Import Encryption Key...", "Open Knowledge Library…", "Open About You…",
                                  "Copy Last Reply", "Find", "Toggle Hands-Free Voice", "Dashboard", "Kanban Board",
                                  "Install Background Agent...", "Show Background Agent Log",
                                  "Show Chat (Super+Ctrl+1)", "Show Knowledge (Super+Ctrl+5)", "Welcome Tour…",
                                  "Kavo Documentation…", "License Agreement…", "Open Diagnostics…",
                                  "Keyboard Shortcuts…"})
            QTest::newRow(title) << title << false;
    }

    void onlyAboutQuitAndEditingActBeforeTheAgreement()
    {
        QFETCH(QString, title);
        QFETCH(bool, actsBefore);
        build();
        QAction* action = item(title);
        QVERIFY2(action, qPrintable(QStringLiteral("no item ") + title));
        QCOMPARE(action->isEnabled(), actsBefore);

        // Accepting the agreement (as its screen records it) brings every item back.
        acceptAgreement();
        QVERIFY(m_commands->isAgreementAccepted());
        QVERIFY(action->isEnabled());
    }

    void settingsKeyWaitsForTheAgreement()
    {
        build();
        int settings = 0;
        m_commands->onShowSettings = [&settings] { ++settings; };
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QTest::keyClick(m_window.get(), Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(settings, 0);
        acceptAgreement();
        QTest::keyClick(m_window.get(), Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(settings, 1);
    }

    // The workspace items and their keys as the menu lists them: chat, vault, knowledge, results;
    // the parked voice workspace has no item, and no item takes Super+Ctrl+3.
    void windowMenuListsTheWorkspaces()
    {
        acceptAgreement();
        build();
        QStringList titles;
        QList<QKeySequence> keys;
        for (QAction* action : menuItems(m_window->menuBar(), QStringLiteral("Window"))) {
            if (action->isSeparator())
                break;
            titles << action->text();
            keys << action->shortcut();
        }
        QCOMPARE(titles, (QStringList{"Show Chat (Super+Ctrl+1)", "Show Vault (Super+Ctrl+2)",
                                      "Show Knowledge (Super+Ctrl+5)", "Show Results (Super+Ctrl+4)"}));
        QCOMPARE(keys, (QList<QKeySequence>{QKeySequence(Qt::META | Qt::CTRL | Qt::Key_1),
                                            QKeySequence(Qt::META | Qt::CTRL | Qt::Key_2),
                                            QKeySequence(Qt::META | Qt::CTRL | Qt::Key_5),
                                            QKeySequence(Qt::META | Qt::CTRL | Qt::Key_4)}));
        for (QAction* action : m_commands->managedActions())
            QVERIFY2(action->shortcut() != QKeySequence(Qt::META | Qt::CTRL | Qt::Key_3), qPrintable(action->text()));
    }

    // Titles and the key column a menu draws (the key's native text) name the Super key, in the
    // menus the application installs on its main window.
    void noMenuTextSaysMeta()
    {
        acceptAgreement();
        KavoApp app;
        auto* window = qobject_cast<QMainWindow*>(app.showMainWindow());
        QVERIFY(app.installMenuCommands(window));
        QStringList written;
        for (QAction* top : window->menuBar()->actions()) {
            QVERIFY(top->menu());
            for (QAction* action : top->menu()->actions()) {
                written << action->text();
                if (!action->shortcut().isEmpty())
                    written << action->shortcut().toString(QKeySequence::NativeText);
            }
        }
        QVERIFY(written.contains(QStringLiteral("Super+Ctrl+D"))); // Duplicate Tab's key column
        QVERIFY(written.contains(QStringLiteral("Show Chat (Super+Ctrl+1)")));
        for (const QString& text : std::as_const(written))
            QVERIFY2(!text.contains(QLatin1String("Meta")), qPrintable(text));
    }

    // Every item with a key names it once as the menu draws it: in its title where the title
    // spells it out ("Show Chat (Super+Ctrl+1)", "Dashboard (Shift+Alt+D)"), else in the key column.
    void eachItemNamesItsKeyOnce_data()
    {
        QTest::addColumn<QString>("menuTitle");
        for (const char* title : {"Kavo", "File", "Edit", "View", "Agent", "Window", "Help"})
            QTest::newRow(title) << title;
    }

    void eachItemNamesItsKeyOnce()
    {
        QFETCH(QString, menuTitle);
        acceptAgreement();
        build();
        QMenu* menu = nullptr;
        for (QAction* top : m_window->menuBar()->actions()) {
            if (top->text().remove(QLatin1Char('&')) == menuTitle)
                menu = top->menu();
        }
        QVERIFY(menu);
        ShellMenusDrawnTexts style;
        menu->setStyle(&style);
        menu->resize(menu->sizeHint());
        static_cast<void>(menu->grab());
        menu->setStyle(nullptr);
        QStringList withKeys;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && !action->shortcut().isEmpty())
                withKeys << action->text();
        }
        int checked = 0;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || action->shortcut().isEmpty())
                continue;
            const QString title = action->text().section(QLatin1Char('\t'), 0, 0);
            for (const QString& drawn : std::as_const(style.texts)) {
                if (drawn.section(QLatin1Char('\t'), 0, 0) != title)
                    continue;
                QVERIFY2(shellMenusKeyNamings(drawn, action->shortcut()) == 1, qPrintable(drawn));
                ++checked;
            }
        }
        QCOMPARE(checked, withKeys.size());
    }

    void shortcutTextsNameTheSuperKey_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("Super and Ctrl") << QKeySequence(Qt::META | Qt::CTRL | Qt::Key_1) << "Super+Ctrl+1";
        QTest::newRow("no Super") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A) << "Ctrl+Shift+A";
        QTest::newRow("two strokes") << QKeySequence(Qt::META | Qt::Key_A, Qt::META | Qt::Key_B) << "Super+A, Super+B";
    }

    void onlyTheMetaModifierIsRenamed_data()
    {
        QTest::addColumn<QString>("native");
        QTest::addColumn<QString>("text");
        QTest::newRow("modifier") << "Meta+A" << "Super+A";
        QTest::newRow("the key itself") << "Ctrl+Meta" << "Ctrl+Meta";
        QTest::newRow("modifier, then the key") << "Shift+Meta+Meta" << "Shift+Super+Meta";
        QTest::newRow("two strokes") << "Meta+A, Meta+B" << "Super+A, Super+B";
        QTest::newRow("part of a word") << "XMeta+A" << "XMeta+A";
        QTest::newRow("longer word") << "Metal+A" << "Metal+A";
        QTest::newRow("none") << "Ctrl+Shift+K" << "Ctrl+Shift+K";
    }

    void onlyTheMetaModifierIsRenamed()
    {
        QFETCH(QString, native);
        QFETCH(QString, text);
        QCOMPARE(ShortcutText::withSuperForMeta(native), text);
    }

    void shortcutTextsNameTheSuperKey()
    {
        QFETCH(QKeySequence, key);
        QFETCH(QString, text);
        QCOMPARE(ShortcutText::of(key), text);
        QCOMPARE(ShortcutText::withSuperForMeta(key.toString(QKeySequence::PortableText)), text);
        QCOMPARE(HotkeyManager::shortcutDisplayString(QStringLiteral("control+shift+k")), QStringLiteral("Super+Shift+K"));
    }

    // A desktop without a handler for web links: the documentation item says so.
    void documentationTheDesktopCannotOpenSaysSo()
    {
        acceptAgreement();
        build();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QObject noBrowser;
        // A handler that cannot take the link: the desktop's open fails as without a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &noBrowser, "openNothing");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such method")));
        item(QStringLiteral("Kavo Documentation…"))->trigger();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = m_window->findChild<QMessageBox*>(QStringLiteral("DesktopLinkFailure")))
                    || (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())));
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), DesktopLinks::failureTitle());
        QVERIFY2(box->informativeText().contains(KavoCommands::documentationAddress), qPrintable(box->informativeText()));
        QVERIFY(box->informativeText().contains(QLatin1String("web browser")));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
};

KAVO_TEST(TestShellMenus)
#include "TestShellMenus.moc"
