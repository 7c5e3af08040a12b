#include "design/TopControlButtons.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BootProgressModel.h"
#include "app/BootWindowController.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "design/KavoLayout.h"
#include "design/RightPane.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/ContentView.h"
#include "window/MainToolbarBinding.h"
#include "window/MainWindowFrame.h"
#include "window/WindowDialogs.h"
#include "window/ContentViewStandin.h"
#include "window/ConversationNameSheets.h"
#include "window/ConversationTabCommands.h"
#include "window/ConversationTabRows.h"
#include "window/InlineStatusLine.h"
#include "window/PostReadyStartup.h"
#include "window/ConversationTabStrip.h"
#include "window/MainWindowLayoutHost.h"
#include "window/MainWorkspaceColumn.h"
#include "window/NewConversationButton.h"
#include "window/RightPaneHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace BackendTestSupport;

// The tab strip, tab commands and navigation of the main window, and how it looks, with the
// real supervisor running the stand-in backend.
class TestContentViewTabs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        PythonBackend::setTestHostOverride(false);
        installInterpreter();
    }

    void cleanupTestCase() { PythonBackend::setTestHostOverride(std::nullopt); }

    void init()
    {
        ContentViewStandin::resetWindowState();
        ContentViewStandin::startReadyBackend(m_backend);
        m_boot = std::make_unique<BootProgressModel>(BootProgressModel::Now{}, BootProgressModel::Sleep{}, false);
        m_appState = std::make_unique<AppState>();
        m_alerts.clear();
    }

    void cleanup()
    {
        m_content.reset();
        m_backend->stop();
        m_backend.reset();
    }

    void theStripShowsTheConversationAndItsBranches()
    {
        const QString root = seedConversationWithBranches(2);
        showContent();
        QTRY_COMPARE_WITH_TIMEOUT(m_content->tabs()->threadIDs().size(), 3, 5000);
        ConversationTabStrip* strip = m_content->frame()->tabRows()->tabStrip();
        QVERIFY(strip);
        QCOMPARE(strip->orientation(), Qt::Horizontal);
        QCOMPARE(strip->items().size(), 3);
        QVERIFY(!strip->items().at(0)->closeButton());
        QVERIFY(strip->items().at(1)->closeButton());
        QCOMPARE(strip->items().at(1)->closeButton()->toolTip(), QStringLiteral("Close tab"));
        QCOMPARE(strip->items().at(0)->tab().threadID, root);
        QVERIFY(strip->items().at(0)->tab().isSelected);
        // Branch tabs are titled from their metadata.
        QVERIFY(!strip->items().at(1)->tab().title.isEmpty());
        QVERIFY(strip->items().at(1)->tab().title != strip->items().at(1)->tab().threadID);
        QVERIFY(m_content->frame()->tabRows()->showsHorizontalTabStrip());
        QCOMPARE(m_content->frame()->mainColumn()->bannerTopInset(), 36);
        QCOMPARE(m_content->frame()->mainColumn()->content()->objectName(), QStringLiteral("chatWorkspace"));
        QVERIFY(qobject_cast<QWidget*>(strip->newConversationButton()));
        QCOMPARE(strip->newConversationButton()->toolTip(), QStringLiteral("New conversation"));

        // Clicking a branch tab selects it; the sidebar keeps the root.
        strip->items().at(2)->onPick(2);
        QCOMPARE(m_content->tabs()->selectedIndex(), 2);
        QCOMPARE(m_content->selection()->selectedConversationIDs(), QSet<QString>{root});
        QCOMPARE(m_content->frame()->tabRows()->tabStrip()->items().at(2)->tab().isSelected, true);
        // Next and previous wrap; an index out of range does nothing.
        m_appState->commands()->onSelectNextTab();
        QCOMPARE(m_content->tabs()->selectedIndex(), 0);
        m_appState->commands()->onSelectPreviousTab();
        QCOMPARE(m_content->tabs()->selectedIndex(), 2);
        m_appState->commands()->onSelectTabByIndex(5);
        QCOMPARE(m_content->tabs()->selectedIndex(), 2);
        m_appState->commands()->onSelectTabByIndex(0);
        QCOMPARE(m_content->tabs()->selectedIndex(), 0);

        // Close asks for the branch; Rename on a branch opens the rename sheet.
        m_content->frame()->tabRows()->tabStrip()->items().at(1)->closeButton()->click();
        QCOMPARE(m_content->branches()->branchToClose(), std::optional<QString>(m_content->tabs()->threadIDs().at(1)));
        m_content->tabCommands()->beginTabRename(m_content->tabs()->threadIDs().at(1));
        QVERIFY(m_content->dialogs()->presentedDialog());
        QCOMPARE(m_content->dialogs()->presentedDialog()->objectName(), QStringLiteral("renameTabSheet"));
        QCOMPARE(m_content->nameSheets()->editingConversationID(), std::optional<QString>(m_content->tabs()->threadIDs().at(1)));
        m_content->tabCommands()->beginTabRename(QStringLiteral("unknown-thread"));
        QCOMPARE(m_content->nameSheets()->editingConversationID(), std::optional<QString>(m_content->tabs()->threadIDs().at(1)));
    }

    void theStripMovesWithItsSettings()
    {
        seedConversationWithBranches(1);
        showContent();
        QTRY_COMPARE_WITH_TIMEOUT(m_content->tabs()->threadIDs().size(), 2, 5000);
        UserDefaults::standard().setValue(MainWindowFrame::verticalTabStripKey, true);
        QCOMPARE(m_content->frame()->tabRows()->tabStrip()->orientation(), Qt::Vertical);
        QCOMPARE(m_content->frame()->tabRows()->tabStrip()->width(), ConversationTabStrip::columnWidth);
        QCOMPARE(m_content->frame()->mainColumn()->bannerTopInset(), 0);
        m_content->tabs()->pickTab(1);
        QTest::qWait(300);
        QVERIFY(m_content->grab().save(shotPath("main-window-vertical-tabs")));
        m_content->tabs()->pickTab(0);
        // The modern layout shows no strip but the branch capsule.
        UserDefaults::standard().setValue(KavoLayoutStorage::key, "modern");
        QVERIFY(!m_content->frame()->tabRows()->tabStrip());
        QVERIFY(m_content->frame()->tabRows()->showsBranchTabs());
        const QList<BranchTabsCapsule::Item> items = m_content->frame()->tabRows()->branchTabItems();
        QCOMPARE(items.size(), 2);
        QVERIFY(items.at(0).isMain && items.at(0).isActive);
        QVERIFY(!items.at(1).isMain);
        m_content->frame()->tabRows()->branchTabsCapsule()->onSelect(items.at(1).threadID);
        QCOMPARE(m_content->tabs()->selectedIndex(), 1);
    }

    void theInspectorShowsItsPaneOnceTheBackendIsReady()
    {
        seedConversationWithBranches(0);
        showContent();
        m_content->frame()->setRightPane(RightPane::activity);
        QVERIFY(m_content->frame()->inspectorHost());
        QCOMPARE(m_content->frame()->inspectorHost()->rightPane(), RightPane::activity);
        QVERIFY(m_content->frame()->auxiliaryColumn()->isAncestorOf(m_content->frame()->inspectorHost()));
        m_content->frame()->togglePane(RightPane::terminal);
        QCOMPARE(m_content->frame()->inspectorHost()->rightPane(), RightPane::terminal);
        // A closing pane keeps its content while it slides out.
        m_content->frame()->togglePane(RightPane::terminal);
        QVERIFY(m_content->frame()->inspectorHost());
        QTRY_VERIFY_WITH_TIMEOUT(!m_content->frame()->inspectorHost(), 10000);
        QVERIFY(!m_content->frame()->mainWindowLayout()->state().peekAvailable); // classic never peeks
        UserDefaults::standard().setValue(KavoLayoutStorage::key, "modern");
        QVERIFY(m_content->frame()->mainWindowLayout()->state().peekAvailable);
    }

    void opensConversationsNamedByThreadIDs()
    {
        const QString root = seedConversationWithBranches(1);
        showContent();
        QTRY_COMPARE_WITH_TIMEOUT(m_content->tabs()->threadIDs().size(), 2, 5000);
        const QString branch = m_content->tabs()->threadIDs().at(1);
        const QString other = ContentViewStandin::fetch(*m_backend, "POST", "conversations/new").object().value("thread_id").toString();
        QTRY_VERIFY_WITH_TIMEOUT(m_content->tabs()->findConversation(other).has_value(), 5000);
        m_content->tabs()->pickTab(0);
        m_content->selection()->setSelectedConversation(m_content->tabs()->findConversation(other));
        QTRY_COMPARE(m_content->tabs()->threadIDs(), QStringList{other});

        // A branch without a hint: the backend names its parent, and its tab opens.
        int opened = 0;
        int failed = 0;
        m_content->navigator()->startOpenConversation(branch, std::nullopt, [&failed] { ++failed; }, [&opened] { ++opened; });
        QTRY_COMPARE_WITH_TIMEOUT(opened, 1, 5000);
        QCOMPARE(failed, 0);
        QCOMPARE(m_content->tabs()->threadIDs().first(), root);
        QCOMPARE(m_content->currentTabThreadID(), branch);
        QCOMPARE(m_content->selection()->selectedConversationIDs(), QSet<QString>{root});

        // An id nobody knows is its own root and is not in the sidebar.
        m_content->navigator()->startOpenConversation(QStringLiteral("no-such-thread"), std::nullopt, [&failed] { ++failed; },
                                         [&opened] { ++opened; });
        QTRY_COMPARE_WITH_TIMEOUT(failed, 1, 5000);
        QCOMPARE(m_alerts, QStringList{QStringLiteral("Conversation not found")});
        QCOMPARE(opened, 1);
    }

    void reopensTheLastClosedBranch()
    {
        const QString root = seedConversationWithBranches(1);
        showContent();
        QTRY_COMPARE_WITH_TIMEOUT(m_content->tabs()->threadIDs().size(), 2, 5000);
        const QString branch = m_content->tabs()->threadIDs().at(1);
        // An empty stack does nothing.
        m_appState->commands()->onReopenClosedTab();
        QVERIFY(m_alerts.isEmpty());
        // A branch erased for good cannot come back.
        ContentViewStandin::fetch(*m_backend, "DELETE", "conversations/" + branch);
        m_content->branches()->pushRecentlyClosedBranch({root, branch, QStringLiteral("Side plan")});
        QVERIFY(m_appState->canReopenClosedTab());
        m_appState->commands()->onReopenClosedTab();
        QVERIFY(m_content->branches()->recentlyClosedBranches().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.size(), 1, 5000);
        QCOMPARE(m_alertMessages.last(),
                 QStringLiteral("The branch \"Side plan\" has been permanently deleted or is not available anymore."));
    }

    void rendersTheMainWindow_data() { addAppearanceAndLayoutRows(); }

    void rendersTheMainWindow()
    {
        RowAppearance look;
        QFETCH(int, layout);
        UserDefaults::standard().setValue(KavoLayoutStorage::key,
                                          layout == int(KavoLayout::Modern) ? "modern" : "classic");
        seedConversationWithBranches(2);
        showContent();
        QTRY_COMPARE_WITH_TIMEOUT(m_content->tabs()->threadIDs().size(), 3, 5000);
        m_content->frame()->setRightPane(RightPane::activity);
        m_content->frame()->statusLine()->show(QStringLiteral("Some conversations couldn't be moved to Trash."), TrustSeverity::warn);
        QTest::qWait(400);
        const QString name = QStringLiteral("main-window-") + look.suffix() + "-"
                             + (layout == int(KavoLayout::Modern) ? "modern" : "classic");
        if (layout == int(KavoLayout::Modern)) {
            // The canvas gives the top control row the size it asks for.
            QTRY_VERIFY(m_content->frame()->toolbar()->topControlButtons()->parentWidget()->width() > 0);
        }
        QVERIFY(m_content->grab().save(shotPath(name)));
    }

private:
    // A conversation made current on the backend, with `branches` branches off it.
    QString seedConversationWithBranches(int branches)
    {
        const QString root = ContentViewStandin::fetch(*m_backend, "POST", "conversations/new").object().value("thread_id").toString();
        const QJsonArray messages{QJsonObject{{"role", "user"}, {"content", "Plan the garden"}},
                                  QJsonObject{{"role", "assistant"}, {"content", "Start with the beds."}}};
        ContentViewStandin::fetch(*m_backend, "POST", "test/chat/seed", {{"thread_id", root}, {"messages", messages}});
        for (int i = 0; i < branches; ++i)
            ContentViewStandin::fetch(*m_backend, "POST", "conversations/branch",
                          {{"parent_thread_id", root}, {"branch_at_message_index", 0}});
        ContentViewStandin::fetch(*m_backend, "POST", "set_thread", {{"thread_id", root}});
        return root;
    }

    void showContent()
    {
        m_content = std::make_unique<ContentView>(m_backend.get(), m_appState.get(), nullptr, m_boot.get());
        m_content->frame()->navigationAlertPresenter = [this](const QString& title, const QString& message) {
            m_alerts.append(title);
            m_alertMessages.append(message);
        };
        QSignalSpy finished(m_content->postReadyStartup(), &PostReadyStartup::finished);
        m_content->resize(1200, 720);
        m_content->show();
        QVERIFY(finished.wait(15000));
    }

    std::unique_ptr<PythonBackend> m_backend;
    std::unique_ptr<BootProgressModel> m_boot;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<ContentView> m_content;
    QStringList m_alerts;
    QStringList m_alertMessages;
};

KAVO_TEST(TestContentViewTabs)
#include "TestContentViewTabs.moc"
