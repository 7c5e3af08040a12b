#include "chat/transcript/ChatFindBar.h"
#include "journeys/JourneyHarness.h"
#include "window/KavoApp.h"
#include "window/LaunchRequests.h"
#include "window/search/SearchAllView.h"
#include "window/sidebar/SidebarRenameField.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QTextEdit>
#include <QTest>

// Conversations as a person keeps them: two of them, tabs, a branch, rename, pin, a folder, the
// trash and back, search, and the window layout switched Modern → Classic → Modern while working.
class TestJourneyConversations : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;
    // X keysyms: Control_L, Shift_L, f, k.
    static constexpr quint32 controlKey = 0xffe3, shiftKey = 0xffe1, fKey = 0x66, kKey = 0x6b, altKey = 0xffe9, eKey = 0x65, upKey = 0xff52,
                              returnKey = 0xff0d, escapeKey = 0xff1b;

    // Settings → General → Window layout, then Escape closes the settings window.
    void chooseLayout(const QString& label, const QString& stored)
    {
        QMainWindow* window = m_journey->mainWindow();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QPointer<QWidget> settings;
        JOURNEY_DO(settings = m_journey->chooseInGeneralSettings(label));
        QTRY_COMPARE(KavoApp::rawLayout(), stored);
        QVERIFY(settings);
        m_journey->snap(QStringLiteral("settings-") + stored);
        settings->activateWindow();
        QTRY_VERIFY(settings->isActiveWindow());
        QTest::keyClick(settings->focusWidget() ? settings->focusWidget() : settings.data(), Qt::Key_Escape);
        QTRY_VERIFY2(!settings || !settings->isVisible(), "Escape did not close the settings window");
    }

    // The conversation titles the search window lists.
    static QStringList searchResultTitles(QWidget* search)
    {
        QStringList titles;
        auto* list = search ? search->findChild<QListView*>(QStringLiteral("searchResultList")) : nullptr;
        if (!list || !list->isVisible() || !list->model())
            return titles;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            titles << list->model()->index(row, 0).data(Qt::DisplayRole).toString();
        return titles;
    }

    // The search window is open and the conversation's find bar is not; Escape closes it again.
    void expectSearchWindow(const char* how, const char* snapName)
    {
        QPointer<SearchAllView> search;
        QTRY_VERIFY2_WITH_TIMEOUT((search = JourneyHarness::visible<SearchAllView>().value(0)),
                                  qPrintable(QStringLiteral("%1 opened no search window").arg(how)), 5000);
        QVERIFY2(JourneyHarness::visible<ChatFindBar>(m_journey->mainWindow()).isEmpty(),
                 qPrintable(QStringLiteral("%1 opened the find bar").arg(how)));
        m_journey->snap(QString::fromLatin1(snapName));
        search->window()->activateWindow();
        QTRY_VERIFY(search->window()->isActiveWindow());
        QTest::keyClick(search->searchField(), Qt::Key_Escape);
        QTRY_VERIFY(!search || !search->isVisible());
    }

private slots:
    void initTestCase()
    {
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyConversations"));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        JOURNEY_DO(m_journey->passFirstLaunch());
    }

    void twoConversations()
    {
        JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Plan the garden")));
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::button(QStringLiteral("New conversation"))));
        QTRY_VERIFY(m_journey->bubbleTexts().isEmpty());
        JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Fix the bike")));
        // The same text again is a message of its own.
        JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Fix the bike")));
        QCOMPARE(m_journey->bubbleTexts().size(), 4);
        QTRY_COMPARE(JourneyHarness::listedConversations().size(), 2);
        // Each row is named after its first message.
        QTRY_VERIFY2_WITH_TIMEOUT(JourneyHarness::listedConversations().contains(QStringLiteral("Plan the garden"))
                                      && JourneyHarness::listedConversations().contains(QStringLiteral("Fix the bike")),
                                  qPrintable(JourneyHarness::listedConversations().join(" | ")), 10000);
        QCOMPARE(m_journey->modelServer().userMessages().count(QStringLiteral("Fix the bike")), 2);
        JOURNEY_STEP(*m_journey, "two-conversations");
    }

    void duplicateTabAndBranch()
    {
        const int tabs = JourneyHarness::tabTitles().size();
        const QStringList messages = m_journey->bubbleTexts();
        JOURNEY_DO(m_journey->chooseMenu(QStringLiteral("File"), QStringLiteral("Duplicate Tab")));
        QTRY_VERIFY2_WITH_TIMEOUT(JourneyHarness::tabTitles().size() == qMax(tabs, 1) + 1,
                                  qPrintable(QStringLiteral("tabs: ") + JourneyHarness::tabTitles().join(" | ")), 8000);
        // The new tab shows (the tabs slide in), with the messages it copied.
        QTRY_VERIFY2(m_journey->tabsAreOnScreen(), "the tabs lie outside the window");
        QTRY_VERIFY2_WITH_TIMEOUT(m_journey->bubbleTexts().size() == messages.size(),
                                  qPrintable(QStringLiteral("the duplicated tab shows: ") + m_journey->bubbleTexts().join(" | ")), 8000);
        m_journey->snap("duplicated-tab");
        const int beforeBranch = JourneyHarness::tabTitles().size();
        QList<QAbstractButton*> branch;
        for (QAbstractButton* button : JourneyHarness::visible<QAbstractButton>(m_journey->mainWindow())) {
            if (button->accessibleName() == QLatin1String("Branch from here"))
                branch << button;
        }
        QVERIFY2(!branch.isEmpty(), "no Branch from here on the messages");
        JOURNEY_DO(JourneyHarness::click(branch.first()));
        QTRY_VERIFY2_WITH_TIMEOUT(JourneyHarness::tabTitles().size() == beforeBranch + 1,
                                  qPrintable(QStringLiteral("tabs: ") + JourneyHarness::tabTitles().join(" | ")), 8000);
        // The branch is in front, with the messages up to the first reply it was made from.
        QTRY_VERIFY2(m_journey->tabsAreOnScreen(), "the tabs lie outside the window");
        QTRY_VERIFY2_WITH_TIMEOUT(m_journey->bubbleTexts() == messages.mid(0, 2),
                                  qPrintable(QStringLiteral("the branch shows: ") + m_journey->bubbleTexts().join(" | ")), 8000);
        JOURNEY_STEP(*m_journey, "branch");
    }

    void renamePinFolderTrashAndRestore()
    {
        JOURNEY_DO(JourneyHarness::chooseOnRow(QStringLiteral("Plan the garden"), {QStringLiteral("Rename")}));
        QPointer<SidebarRenameField> field;
        QTRY_VERIFY((field = JourneyHarness::visible<SidebarRenameField>().value(0)));
        field->selectAll();
        JOURNEY_DO(JourneyHarness::type(field, QStringLiteral("Garden plans")));
        QVERIFY2(field, "the rename field went away");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(JourneyHarness::listedConversations().contains(QStringLiteral("Garden plans")));

        // Pinned, the lower conversation keeps its row while the window is open (it leads the list
        // of the next start; the restart journey holds that).
        const QStringList order = JourneyHarness::listedConversations();
        QVERIFY(order.size() == 2);
        const QString lower = order.last();
        JOURNEY_DO(JourneyHarness::chooseOnRow(lower, {QStringLiteral("Pin")}));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::isPinned(lower), 5000);
        QCOMPARE(JourneyHarness::listedConversations(), order);
        m_journey->snap("pinned");

        // A folder, and the renamed conversation moved into it.
        QAbstractButton* newFolder = nullptr;
        for (QAbstractButton* button : JourneyHarness::visible<QAbstractButton>(m_journey->mainWindow())) {
            if (button->toolTip() == QLatin1String("New folder"))
                newFolder = button;
        }
        JOURNEY_DO(JourneyHarness::click(newFolder));
        QPointer<QLineEdit> name;
        QTRY_VERIFY((name = JourneyHarness::visible<QLineEdit>().value(0)));
        for (QLineEdit* candidate : JourneyHarness::visible<QLineEdit>()) {
            if (candidate->placeholderText() == QLatin1String("Folder name"))
                name = candidate;
        }
        QCOMPARE(name->placeholderText(), QStringLiteral("Folder name"));
        QTest::keyClicks(name, QStringLiteral("Outdoors"));
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::button(QStringLiteral("Create"), name->window())));
        QTRY_VERIFY(!name || !name->isVisible()); // the sheet goes away once it is answered
        JOURNEY_DO(JourneyHarness::chooseOnRow(QStringLiteral("Garden plans"),
                                               {QStringLiteral("Move to Folder"), QStringLiteral("Outdoors")}));
        m_journey->snap("in-folder");

        // To the trash and back.
        JOURNEY_DO(JourneyHarness::chooseOnRow(QStringLiteral("Fix the bike"), {QStringLiteral("Move to Trash")}));
        JOURNEY_DO(JourneyHarness::answerDialog(QStringLiteral("Move to Trash")));
        QTRY_VERIFY(JourneyHarness::trashedConversations().contains(QStringLiteral("Fix the bike")));
        QVERIFY(!JourneyHarness::listedConversations().contains(QStringLiteral("Fix the bike")));
        m_journey->snap("trashed");
        JOURNEY_DO(JourneyHarness::chooseOnRow(QStringLiteral("Fix the bike"), {QStringLiteral("Restore")}, true));
        QTRY_VERIFY(JourneyHarness::listedConversations().contains(QStringLiteral("Fix the bike")));
        QVERIFY(JourneyHarness::trashedConversations().isEmpty());
        JOURNEY_STEP(*m_journey, "kept-in-order");
    }

    void searchFindsAConversation()
    {
        JOURNEY_DO(m_journey->chooseMenu(QStringLiteral("Edit"), QStringLiteral("Search All Conversations...")));
        QLineEdit* query = nullptr;
        QTRY_VERIFY((query = JourneyHarness::topWindow() ? JourneyHarness::visible<QLineEdit>(JourneyHarness::topWindow()).value(0) : nullptr));
        const QPointer<QWidget> search = query->window();
        QTest::keyClicks(query, QStringLiteral("garden"));
        QTest::keyClick(query, Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(searchResultTitles(search).contains(QStringLiteral("Garden plans")),
                                  qPrintable(searchResultTitles(search).join(" | ")), 10000);
        m_journey->snap("search");
        QTest::keyClick(query, Qt::Key_Escape);
        QTRY_VERIFY(!search || !search->isVisible());
        JOURNEY_STEP(*m_journey, "search");
    }

    void layoutsSwitchAndKeepWorking()
    {
        JOURNEY_DO(chooseLayout(QStringLiteral("Classic"), QStringLiteral("classic")));
        QTRY_VERIFY(JourneyHarness::composer());
        JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Water the roses")));
        m_journey->snap("classic");
        JOURNEY_DO(chooseLayout(QStringLiteral("Modern"), QStringLiteral("modern")));
        QTRY_VERIFY(JourneyHarness::composer());
        JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Oil the chain")));
        JOURNEY_STEP(*m_journey, "modern-again");
    }

    // The Edit menu's item, its key and the palette's row all open the search window.
    void searchWindowOpensEveryWay()
    {
        QMainWindow* window = m_journey->mainWindow();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::composer()));
        JOURNEY_DO(m_journey->chooseMenu(QStringLiteral("Edit"), QStringLiteral("Search All Conversations...")));
        JOURNEY_DO(expectSearchWindow("the Edit menu", "search-by-menu"));

        // The same item chosen with the keyboard.
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::composer()));
        QTRY_VERIFY(window->isActiveWindow());
        JourneyX11::typeChord({altKey, eKey});
        QMenu* edit = nullptr;
        QTRY_VERIFY((edit = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        const auto onSearchItem = [edit] {
            return edit->activeAction() && edit->activeAction()->text().startsWith(QLatin1String("Search All Conversations..."));
        };
        for (int presses = 0; presses < 40 && !onSearchItem(); ++presses) {
            const QAction* before = edit->activeAction();
            JourneyX11::typeChord({upKey});
            QTRY_VERIFY(edit->activeAction() != before);
        }
        QVERIFY2(onSearchItem(), "Up never reached Search All Conversations...");
        JourneyX11::typeChord({returnKey});
        JOURNEY_DO(expectSearchWindow("the Edit menu by keys", "search-by-menu-keys"));

        JOURNEY_DO(JourneyHarness::click(JourneyHarness::composer()));
        QTRY_VERIFY(window->isActiveWindow());
        JourneyX11::typeChord({controlKey, shiftKey, fKey});
        JOURNEY_DO(expectSearchWindow("Ctrl+Shift+F", "search-by-key"));

        JOURNEY_DO(JourneyHarness::click(JourneyHarness::composer()));
        QTRY_VERIFY(window->isActiveWindow());
        JourneyX11::typeChord({controlKey, kKey});
        QLineEdit* paletteField = nullptr;
        QTRY_VERIFY((paletteField = JourneyHarness::topWindow() && JourneyHarness::topWindow() != window
                         ? JourneyHarness::visible<QLineEdit>(JourneyHarness::topWindow()).value(0) : nullptr));
        QTest::keyClicks(paletteField, QStringLiteral("Search All"));
        QTest::keyClick(paletteField, Qt::Key_Return);
        JOURNEY_DO(expectSearchWindow("the palette", "search-by-palette"));
        JOURNEY_STEP(*m_journey, "search-every-way");
    }

    // Rename shows the row's title in its editor, focused and selected whole, so typing replaces it.
    void renameEditorShowsItIsEditing()
    {
        const QString title = JourneyHarness::listedConversations().value(0);
        QVERIFY(!title.isEmpty());
        JOURNEY_DO(JourneyHarness::chooseOnRow(title, {QStringLiteral("Rename")}));
        QPointer<SidebarRenameField> field;
        QTRY_VERIFY((field = JourneyHarness::visible<SidebarRenameField>().value(0)));
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->text(), title);
        QCOMPARE(field->selectedText(), title);
        m_journey->snap("rename-editor");
        JOURNEY_DO(JourneyHarness::type(field, QStringLiteral("Renamed by typing")));
        QVERIFY2(field, "the rename field went away");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY2(JourneyHarness::listedConversations().contains(QStringLiteral("Renamed by typing")),
                     qPrintable(JourneyHarness::listedConversations().join(" | ")));
        JOURNEY_STEP(*m_journey, "renamed-by-typing");
    }

    // Text handed over from outside (kavo --send-text) waits in a new conversation's composer; a
    // second hand-over before anything was sent joins it there, and once sent the text names that
    // conversation: no empty one is left behind.
    void handedOverTextIsSentFromItsOwnConversation()
    {
        const QString first = QStringLiteral("Sharpen the mower blades");
        const QString second = QStringLiteral("Check the oil too");
        const int before = int(JourneyHarness::listedConversations().size());
        const auto composerText = [] {
            auto* field = qobject_cast<QTextEdit*>(JourneyHarness::composer());
            return field ? field->toPlainText() : QStringLiteral("no composer");
        };
        LaunchRequests::handOver(*m_journey->app(), {QStringLiteral("send-text"), first});
        QTRY_VERIFY2_WITH_TIMEOUT(composerText() == first, qPrintable(composerText()), 10000);
        LaunchRequests::handOver(*m_journey->app(), {QStringLiteral("send-text"), second});
        QTRY_VERIFY2_WITH_TIMEOUT(composerText() == first + QStringLiteral("\n\n") + second, qPrintable(composerText()), 10000);
        m_journey->snap("handed-over");
        QCOMPARE(int(JourneyHarness::listedConversations().size()), before + 1);

        auto* field = qobject_cast<QTextEdit*>(JourneyHarness::composer());
        JOURNEY_DO(JourneyHarness::click(field));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(!m_journey->bubbleTexts().isEmpty() && m_journey->bubbleTexts().last().contains(QStringLiteral("for: ") + first),
                                  qPrintable(m_journey->bubbleTexts().join(" | ")), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(JourneyHarness::listedConversations().contains(first),
                                  qPrintable(JourneyHarness::listedConversations().join(" | ")), 10000);
        QVERIFY2(!JourneyHarness::listedConversations().contains(QStringLiteral("New Conversation")),
                 qPrintable(JourneyHarness::listedConversations().join(" | ")));
        QCOMPARE(int(JourneyHarness::listedConversations().size()), before + 1);
        JOURNEY_STEP(*m_journey, "handed-over-and-sent");
    }

    // Looking into the vault, the library and Results asks nothing there: the list gains no
    // conversation of theirs, also after it loads again.
    void workspacesShownAddNoConversations()
    {
        for (const QString& mode : {QStringLiteral("Vault"), QStringLiteral("Knowledge"), QStringLiteral("Results")}) {
            QAbstractButton* entry = nullptr;
            QTRY_VERIFY2((entry = m_journey->modeRailEntry(mode)), qPrintable(QStringLiteral("no %1 in the mode rail").arg(mode)));
            JOURNEY_DO(JourneyHarness::click(entry));
            QTRY_VERIFY2_WITH_TIMEOUT(m_journey->modeRailEntry(mode) && m_journey->modeRailEntry(mode)->accessibleDescription()
                                          == QLatin1String("Currently selected"),
                                      qPrintable(mode + QStringLiteral(" did not open")), 10000);
            m_journey->snap(QStringLiteral("workspace-") + mode.toLower());
        }
        JOURNEY_DO(JourneyHarness::click(m_journey->modeRailEntry(QStringLiteral("Chat"))));
        QTRY_VERIFY(JourneyHarness::composer());
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::button(QStringLiteral("New conversation"))));
        QTRY_VERIFY(m_journey->bubbleTexts().isEmpty());
        JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Rake the leaves")));
        QTRY_VERIFY2_WITH_TIMEOUT(JourneyHarness::listedConversations().contains(QStringLiteral("Rake the leaves")),
                                  qPrintable(JourneyHarness::listedConversations().join(" | ")), 10000);
        for (const QString& title : JourneyHarness::listedConversations())
            QVERIFY2(!title.startsWith(QLatin1String("Ask ")), qPrintable(JourneyHarness::listedConversations().join(" | ")));
        JOURNEY_STEP(*m_journey, "workspaces-add-nothing");
    }

    // Ctrl+F opens the conversation's find bar, typing filters, and the first Escape closes it with
    // the whole conversation back; a word left in the bar does not follow into another conversation.
    void findBarClosesWithEscapeAndStaysWithItsConversation()
    {
        QMainWindow* window = m_journey->mainWindow();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::composer()));
        const QStringList whole = m_journey->bubbleTexts();
        QVERIFY(whole.size() >= 2);
        JourneyX11::typeChord({controlKey, fKey});
        QPointer<ChatFindBar> bar;
        QTRY_VERIFY2_WITH_TIMEOUT((bar = JourneyHarness::visible<ChatFindBar>(window).value(0)), "Ctrl+F showed no find bar", 5000);
        QTRY_VERIFY(bar->field()->hasFocus());
        QTest::keyClicks(bar->field(), QStringLiteral("short plan"));
        QTRY_VERIFY(m_journey->bubbleTexts().size() < whole.size());
        m_journey->snap("find-typed");
        JourneyX11::typeChord({escapeKey});
        QTRY_VERIFY2_WITH_TIMEOUT(!bar || !bar->isVisible(), "the first Escape left the find bar open", 5000);
        QTRY_COMPARE(m_journey->bubbleTexts(), whole);

        JourneyX11::typeChord({controlKey, fKey});
        QTRY_VERIFY((bar = JourneyHarness::visible<ChatFindBar>(window).value(0)));
        QTest::keyClicks(bar->field(), QStringLiteral("short plan"));
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::button(QStringLiteral("New conversation"))));
        QTRY_VERIFY2_WITH_TIMEOUT(!bar || !bar->isVisible(), "the find bar followed into the new conversation", 8000);
        JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Sweep the path")));
        JOURNEY_STEP(*m_journey, "find-stays-behind");
    }

    // Messages the duplicated tab and the branch copied show once among the search's hits.
    void searchListsACopiedMessageOnce()
    {
        JOURNEY_DO(m_journey->chooseMenu(QStringLiteral("Edit"), QStringLiteral("Search All Conversations...")));
        QPointer<SearchAllView> search;
        QTRY_VERIFY((search = JourneyHarness::visible<SearchAllView>().value(0)));
        QTest::keyClicks(search->searchField(), QStringLiteral("bike"));
        QTest::keyClick(search->searchField(), Qt::Key_Return);
        auto* list = search->findChild<QListView*>(QStringLiteral("searchResultList"));
        QVERIFY(list);
        const auto hits = [list] {
            QStringList rows;
            for (int row = 0; list->model() && row < list->model()->rowCount(); ++row)
                rows << list->model()->index(row, 0).data(Qt::AccessibleTextRole).toString();
            return rows;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(!hits().isEmpty(), "no hits for bike", 10000);
        m_journey->snap("search-copies");
        // The bike conversation's own four messages (the question twice, a reply to each); its
        // tabs' copies add none.
        QVERIFY2(hits().size() == 4, qPrintable(hits().join(" | ")));
        QTest::keyClick(search->searchField(), Qt::Key_Escape);
        QTRY_VERIFY(!search || !search->isVisible());
        JOURNEY_STEP(*m_journey, "search-copies-once");
    }

    // Replies show whole at the widths laptops and desktops give the window: after a resize, after
    // maximising, and in a new reply at that width.
    void repliesShowWholeAtEveryWidth()
    {
        QMainWindow* window = m_journey->mainWindow();
        const QRect screen = window->screen()->availableGeometry();
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::button(QStringLiteral("New conversation"))));
        QTRY_VERIFY(m_journey->bubbleTexts().isEmpty());
        for (int width : {1100, 1366, 1920}) {
            window->showNormal();
            if (width >= screen.width()) {
                window->showMaximized();
                QTRY_VERIFY_WITH_TIMEOUT(window->isMaximized() && window->width() >= screen.width() - 40, 5000);
            } else {
                window->resize(width, std::min(800, screen.height()));
                QTRY_VERIFY_WITH_TIMEOUT(std::abs(window->width() - width) <= 40, 5000);
            }
            JOURNEY_DO(JourneyHarness::verifyRepliesShownWhole(window));
            JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Plan the hedge %1").arg(width)));
            m_journey->snap(QStringLiteral("replies-%1").arg(width));
        }
        window->showNormal();
        JOURNEY_STEP(*m_journey, "replies-whole");
    }

    // Each new conversation's composer takes the keys, also when the last one was still empty:
    // what is typed next is text, not another conversation.
    void newConversationLeavesTheKeysToItsComposer()
    {
        const auto focused = [] {
            QWidget* focus = QApplication::focusWidget();
            return QString::fromLatin1(focus ? focus->metaObject()->className() : "nothing");
        };
        for (int made = 1; made <= 2; ++made) {
            const int before = int(JourneyHarness::listedConversations().size());
            JOURNEY_DO(JourneyHarness::click(JourneyHarness::button(QStringLiteral("New conversation"))));
            QTRY_COMPARE_WITH_TIMEOUT(int(JourneyHarness::listedConversations().size()), before + 1, 10000);
            QTRY_VERIFY2_WITH_TIMEOUT(JourneyHarness::composer() && JourneyHarness::composer()->hasFocus(),
                                      qPrintable(QStringLiteral("after new conversation %1 the keys go to %2").arg(made).arg(focused())),
                                      10000);
        }
        const int listed = int(JourneyHarness::listedConversations().size());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hi "));
        auto* field = qobject_cast<QTextEdit*>(JourneyHarness::composer());
        QVERIFY(field);
        QTRY_COMPARE(field->toPlainText(), QStringLiteral("Hi "));
        QCOMPARE(int(JourneyHarness::listedConversations().size()), listed);
        JOURNEY_STEP(*m_journey, "new-conversation-keys");
    }

    void cleanup() { m_journey->recoverIfFailed(); }
    void cleanupTestCase() { m_journey.reset(); }
};

KAVO_JOURNEY_TEST(TestJourneyConversations)
#include "TestJourneyConversations.moc"
