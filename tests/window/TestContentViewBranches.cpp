#include "app/AppCommands.h"
#include "support/TestRegistry.h"
#include "window/ContentViewActionHarness.h"
#include "window/MainWindowFrame.h"
#include "window/WindowDialogs.h"
#include "window/ConversationTabRows.h"
#include "window/ConversationTabCommands.h"

#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/BranchTabsCapsule.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatView.h"
#include "design/KavoLayout.h"
#include "window/InlineStatusLine.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace {

QJsonArray contentViewBranchesTwoTurns()
{
    return QJsonArray{QJsonObject{{"role", "user"}, {"content", "Plan the trip"}},
                      QJsonObject{{"role", "assistant"}, {"content", "Sure."}}};
}

// A turn whose reply came after a tool call: the backend numbers only the user's message and
// the reply, the stored rows are three.
QJsonArray contentViewBranchesTurnWithTool()
{
    const QJsonObject tool{{"tool_name", "read_file"}, {"tool_call_id", "call-1"}, {"result_preview", "notes"},
                           {"success", true}};
    return QJsonArray{QJsonObject{{"role", "user"}, {"content", "Read my notes"}},
                      QJsonObject{{"role", "tool"}, {"content", QString::fromUtf8(QJsonDocument(tool).toJson(QJsonDocument::Compact))}},
                      QJsonObject{{"role", "assistant"}, {"content", "They say hello."}}};
}

} // namespace

// Branch tabs: creating one at a message, deleting one behind its confirmation, and opening a
// search hit in a branch, against the real stand-in.
class TestContentViewBranches : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ContentViewActionHarness::startTestCase(); }
    void cleanupTestCase() { ContentViewActionHarness::endTestCase(); }
    void init() { m_h.start(); }
    void cleanup() { m_h.stop(); }

    void createAndDeleteBranches()
    {
        const QString root = seededConversation(QStringLiteral("Trip"));
        m_h.showContent();
        ContentView& view = *m_h.content;
        select(root);

        view.branches()->createBranchOfRootTab(1);
        QTRY_COMPARE_WITH_TIMEOUT(view.tabs()->threadIDs().size(), 2, 10000);
        const QString branch = view.tabs()->threadIDs().at(1);
        QCOMPARE(view.tabs()->selectedIndex(), 1);
        QCOMPARE(view.currentTabThreadID(), branch);
        QCOMPARE(view.selection()->selectedConversation()->threadID, root);
        QCOMPARE(view.selection()->selectedConversationIDs(), QSet<QString>{root});
        QCOMPARE(view.tabs()->branchMetadata().value(branch).title, QStringLiteral("Trip"));
        QVERIFY(!view.tabs()->branchMetadata().value(branch).createdAt.isEmpty());
        QCOMPARE(m_h.fetch("GET", "conversations/" + root + "/branches").array().size(), 1);

        // A refused deletion changes nothing.
        m_h.refuse("DELETE", "conversations/" + branch, 1);
        view.branches()->setBranchToClose(branch);
        auto* box = qobject_cast<QMessageBox*>(view.dialogs()->presentedDialog());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Delete Branch"));
        QCOMPARE(box->text(), QStringLiteral("Delete this branch? This cannot be undone."));
        ContentViewActionHarness::clickButton(box, QStringLiteral("Delete"));
        QVERIFY(!view.branches()->branchToClose());
        QTRY_COMPARE_WITH_TIMEOUT(m_h.fetch("GET", "test/refuse").array().at(0).toObject().value("refused").toInt(), 1, 10000);
        QTest::qWait(200);
        QCOMPARE(view.tabs()->threadIDs(), (QStringList{root, branch}));
        QVERIFY(view.branches()->recentlyClosedBranches().isEmpty());

        view.branches()->setBranchToClose(branch);
        ContentViewActionHarness::clickButton(view.dialogs()->presentedDialog(), QStringLiteral("Delete"));
        QTRY_COMPARE_WITH_TIMEOUT(view.tabs()->threadIDs(), QStringList{root}, 10000);
        QCOMPARE(view.tabs()->selectedIndex(), 0);
        QVERIFY(!view.tabs()->branchMetadata().contains(branch));
        QCOMPARE(view.branches()->recentlyClosedBranches(),
                 (QList<RecentlyClosedBranch>{{root, branch, QStringLiteral("Trip")}}));
        QVERIFY(m_h.appState->canReopenClosedTab());
        QTRY_VERIFY(m_h.fetch("GET", "conversations/" + root + "/branches").array().isEmpty());

        // Cancel leaves everything as it was.
        view.branches()->setBranchToClose(root);
        ContentViewActionHarness::clickButton(view.dialogs()->presentedDialog(), QStringLiteral("Cancel"));
        QVERIFY(!view.branches()->branchToClose());
    }

    void recentlyClosedKeepsTheNewestTwenty()
    {
        const QString root = seededConversation(QStringLiteral("Many"));
        m_h.showContent();
        ContentView& view = *m_h.content;
        select(root);
        QString first;
        for (int i = 0; i < 21; ++i) {
            const QString branch =
                m_h.fetch("POST", "conversations/branch", {{"parent_thread_id", root}, {"branch_at_message_index", 0}})
                    .object()
                    .value("thread_id")
                    .toString();
            if (i == 0)
                first = branch;
            bool done = false;
            auto run = [&]() -> QCoro::Task<> {
                QCoro::Task<> deleting = view.branches()->deleteBranch(branch);
                co_await std::move(deleting);
                done = true;
            };
            QCoro::Task<> running = run();
            QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        }
        QCOMPARE(view.branches()->recentlyClosedBranches().size(), ConversationBranchActions::maxRecentlyClosedBranches);
        QVERIFY(view.branches()->recentlyClosedBranches().first().branchID != first);
        // Without metadata or a listed conversation the id is the title.
        QCOMPARE(view.branches()->recentlyClosedBranches().last().title, view.branches()->recentlyClosedBranches().last().branchID);
    }

    void failedAndLateBranchesOpenNoTab()
    {
        const QString root = seededConversation(QStringLiteral("Root"));
        const QString other = m_h.newConversation(QStringLiteral("Other"));
        m_h.showContent();
        ContentView& view = *m_h.content;
        select(root);

        view.branches()->createBranchOfRootTab(7); // no such message
        QTRY_VERIFY_WITH_TIMEOUT(view.frame()->statusLine()->status().has_value(), 10000);
        QCOMPARE(view.frame()->statusLine()->status()->message, QStringLiteral("No message at that index"));
        QCOMPARE(view.frame()->statusLine()->status()->severity, TrustSeverity::warn);
        QCOMPARE(view.tabs()->threadIDs(), QStringList{root});

        // The user opens another conversation before the branch reply arrives.
        view.branches()->createBranchOfRootTab(1);
        select(other);
        QTRY_COMPARE_WITH_TIMEOUT(m_h.fetch("GET", "conversations/" + root + "/branches").array().size(), 1, 10000);
        QTest::qWait(300);
        QCOMPARE(view.tabs()->threadIDs(), QStringList{other});
        QCOMPARE(view.selection()->selectedConversation()->threadID, other);
    }

    void searchHitsOpenTheirConversationTabAndMessage()
    {
        const QString root = seededConversation(QStringLiteral("Found"));
        const QString branch =
            m_h.fetch("POST", "conversations/branch", {{"parent_thread_id", root}, {"branch_at_message_index", 1}})
                .object()
                .value("thread_id")
                .toString();
        const QString other = m_h.newConversation(QStringLiteral("Elsewhere"));
        m_h.showContent();
        ContentView& view = *m_h.content;
        select(other);

        view.navigator()->openSearchResult(branch, 1, root);
        QCOMPARE(view.selection()->selectedConversation()->threadID, root);
        QCOMPARE(view.selection()->selectedConversationIDs(), QSet<QString>{root});
        QTRY_COMPARE_WITH_TIMEOUT(view.navigator()->scrollToMessageIndex(), std::optional<int>(1), 10000);
        QCOMPARE(view.tabs()->threadIDs(), (QStringList{root, branch}));
        QCOMPARE(view.currentTabThreadID(), branch);
        QTRY_COMPARE_WITH_TIMEOUT(m_h.content->listModel()->conversations().isEmpty(), false, 10000);

        // A hit in a root thread keeps the tab index; one outside the list does nothing.
        select(other);
        view.navigator()->openSearchResult(root, 0, std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(view.navigator()->scrollToMessageIndex(), std::optional<int>(0), 10000);
        QCOMPARE(view.selection()->selectedConversation()->threadID, root);
        view.navigator()->openSearchResult(QStringLiteral("not-listed"), 3, std::nullopt);
        QCOMPARE(view.selection()->selectedConversation()->threadID, root);
        QTest::qWait(100);
        QCOMPARE(view.navigator()->scrollToMessageIndex(), std::optional<int>(0));
    }

    void aSearchHitOpensItsConversationAtTheMessage()
    {
        QJsonArray long_;
        for (int i = 0; i < 40; ++i) {
            long_.append(QJsonObject{{"role", "user"}, {"content", QStringLiteral("Question %1").arg(i)}});
            long_.append(QJsonObject{{"role", "assistant"}, {"content", QStringLiteral("Answer %1\n\nwith a second paragraph").arg(i)}});
        }
        const QString found = seededConversation(QStringLiteral("Long"), long_);
        const QString other = seededConversation(QStringLiteral("Elsewhere"));
        m_h.showContent();
        ContentView& view = *m_h.content;
        view.resize(1100, 700);
        select(other);
        QTRY_VERIFY_WITH_TIMEOUT(!view.chatViewModel()->messages().isEmpty(), 10000);

        view.navigator()->openSearchResult(found, 10, std::nullopt);
        ChatMessageList* list = view.chatView()->messageList();
        QTRY_COMPARE_WITH_TIMEOUT(view.chatViewModel()->messages().size(), 80, 10000);
        const QString row = QStringLiteral("msg-") + view.chatViewModel()->messages()[10].id().toString(QUuid::WithoutBraces).toUpper();
        // The hit's row comes to the top, and the end of the conversation does not take it back.
        QTRY_COMPARE_WITH_TIMEOUT(list->scrollOffset(), list->rowRect(row).top(), 10000);
        QTest::qWait(500);
        QCOMPARE(list->scrollOffset(), list->rowRect(row).top());
        QVERIFY(list->scrollOffset() < list->maxScrollOffset());
    }

    void duplicateTabInTheModernLayoutShowsTheNewTab_data()
    {
        QTest::addColumn<bool>("fromMessage");
        QTest::newRow("Duplicate Tab") << false;
        QTest::newRow("Branch from here") << true;
    }
    void duplicateTabInTheModernLayoutShowsTheNewTab()
    {
        QFETCH(bool, fromMessage);
        UserDefaults::standard().setValue(KavoLayoutStorage::key, "modern");
        const QString root = seededConversation(QStringLiteral("Notes"), contentViewBranchesTurnWithTool());
        m_h.showContent();
        ContentView& view = *m_h.content;
        view.resize(1100, 799);
        select(root);
        QTRY_VERIFY_WITH_TIMEOUT(view.chatViewModel()->lastAgentReplyMessageIndex().has_value(), 10000);

        if (fromMessage)
            view.branches()->createBranchOfRootTab(*view.chatViewModel()->lastAgentReplyMessageIndex());
        else
            view.tabCommands()->duplicateCurrentTab();
        QTRY_COMPARE_WITH_TIMEOUT(view.tabs()->threadIDs().size(), 2, 10000);
        QVERIFY(!view.frame()->statusLine()->status().has_value());
        const QString branch = view.tabs()->threadIDs().at(1);
        QCOMPARE(view.currentTabThreadID(), branch);
        // The branch holds the whole turn: the message, the tool call and the reply.
        QCOMPARE(m_h.fetch("GET", "conversations/" + branch + "/export").object().value("messages").toArray().size(), 3);

        // Both tabs show, each wide enough for its title, inside the window.
        BranchTabsCapsule* capsule = view.frame()->tabRows()->branchTabsCapsule();
        QTRY_VERIFY_WITH_TIMEOUT(capsule->isVisible() && capsule->tabButtons().size() == 2, 5000);
        QTest::qWait(600); // the capsule's move ends
        for (QAbstractButton* tab : capsule->tabButtons()) {
            QVERIFY(tab->isVisible());
            QVERIFY2(tab->width() >= tab->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 < %2").arg(tab->width()).arg(tab->sizeHint().width())));
            const QRect shown(tab->mapTo(&view, QPoint(0, 0)), tab->size());
            QVERIFY(view.rect().contains(shown));
        }
    }

    // A branch bears its conversation's title; closing its tab deletes the branch, and the
    // reopen that cannot bring it back says it was the branch that went, while the
    // conversation of that name stays listed.
    void aClosedBranchTabThatCannotComeBackIsNamedABranch_data()
    {
        QTest::addColumn<bool>("fromMessage");
        QTest::newRow("Duplicate Tab") << false;
        QTest::newRow("Branch from here") << true;
    }
    void aClosedBranchTabThatCannotComeBackIsNamedABranch()
    {
        QFETCH(bool, fromMessage);
        const QString root = seededConversation(QStringLiteral("Trip"));
        m_h.showContent();
        ContentView& view = *m_h.content;
        QStringList alerts;
        view.frame()->navigationAlertPresenter = [&alerts](const QString& title, const QString& message) {
            alerts << title + QStringLiteral(" / ") + message;
        };
        select(root);
        QTRY_VERIFY_WITH_TIMEOUT(view.chatViewModel()->lastAgentReplyMessageIndex().has_value(), 10000);
        if (fromMessage)
            view.branches()->createBranchOfRootTab(1);
        else
            AppCommands::invoke(m_h.appState->commands()->onDuplicateTab);
        QTRY_COMPARE_WITH_TIMEOUT(view.tabs()->threadIDs().size(), 2, 10000);
        QCOMPARE(view.tabs()->selectedIndex(), 1);

        AppCommands::invoke(m_h.appState->commands()->onCloseTab);
        auto* box = qobject_cast<QMessageBox*>(view.dialogs()->presentedDialog());
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Delete this branch? This cannot be undone."));
        ContentViewActionHarness::clickButton(box, QStringLiteral("Delete"));
        QTRY_COMPARE_WITH_TIMEOUT(view.tabs()->threadIDs(), QStringList{root}, 10000);

        AppCommands::invoke(m_h.appState->commands()->onReopenClosedTab);
        QTRY_COMPARE_WITH_TIMEOUT(alerts.size(), 1, 10000);
        QCOMPARE(alerts.first(), QStringLiteral("Couldn’t reopen tab / The branch \"Trip\" has been permanently deleted or "
                                                "is not available anymore."));
        QVERIFY(m_h.listedIDs().contains(root));
        QCOMPARE(view.tabs()->threadIDs(), QStringList{root});
    }

    void duplicatingABranchTabKeepsEveryTab()
    {
        const QString root = seededConversation(QStringLiteral("Layers"));
        m_h.showContent();
        ContentView& view = *m_h.content;
        select(root);
        view.branches()->createBranchOfRootTab(1);
        QTRY_COMPARE_WITH_TIMEOUT(view.tabs()->threadIDs().size(), 2, 10000);
        const QString first = view.tabs()->threadIDs().at(1);
        QTRY_COMPARE_WITH_TIMEOUT(view.chatViewModel()->currentThreadID(), first, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(view.chatViewModel()->lastAgentReplyMessageIndex().has_value(), 10000);

        // The selected branch is the one copied; the new tab joins the root's tabs for good.
        view.tabCommands()->duplicateCurrentTab();
        QTRY_COMPARE_WITH_TIMEOUT(view.tabs()->threadIDs().size(), 3, 10000);
        const QString second = view.tabs()->threadIDs().at(2);
        QCOMPARE(view.tabs()->selectedIndex(), 2);
        QCOMPARE(view.selection()->selectedConversation()->threadID, root);
        QCOMPARE(m_h.fetch("GET", "conversations/" + second + "/parent").object().value("parent_thread_id").toString(), root);
        bool reloaded = false;
        auto reload = [&]() -> QCoro::Task<> {
            co_await view.reloadConversations();
            reloaded = true;
        };
        QCoro::Task<> reloading = reload();
        QTRY_VERIFY_WITH_TIMEOUT(reloaded, 10000);
        QCOMPARE(view.tabs()->threadIDs(), (QStringList{root, first, second}));
        QCOMPARE(view.currentTabThreadID(), second);
    }

private:
    QString seededConversation(const QString& title, const QJsonArray& messages = contentViewBranchesTwoTurns())
    {
        const QString id = m_h.newConversation(title);
        m_h.fetch("POST", "test/chat/seed", {{"thread_id", id}, {"messages", messages}});
        return id;
    }

    void select(const QString& threadID)
    {
        ContentView& view = *m_h.content;
        QTRY_VERIFY_WITH_TIMEOUT(view.tabs()->findConversation(threadID).has_value(), 10000);
        view.selection()->setSelectedConversation(view.tabs()->findConversation(threadID));
        view.selection()->setSelectedConversationIDs({threadID});
        QTRY_COMPARE_WITH_TIMEOUT(view.tabs()->threadIDs().value(0), threadID, 10000);
        QTest::qWait(100); // the branch load of the selection ends
    }

    ContentViewActionHarness m_h;
};

KAVO_TEST(TestContentViewBranches)
#include "TestContentViewBranches.moc"
