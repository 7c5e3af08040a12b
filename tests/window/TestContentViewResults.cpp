#include "app/AppState.h"
#include "app/BootWindowController.h"
#include "app/DisplayWindowItem.h"
#include "app/PythonBackend.h"
#include "chat/engine/BackgroundResultsBannerPayload.h"
#include "chat/engine/ChatViewModel.h"
#include "platform/UserDefaults.h"
#include "results/BackgroundResultsBannerText.h"
#include "results/DisplayWindowController.h"
#include "results/ResultsFolder.h"
#include "chat/engine/ResultsRouting.h"
#include "results/ResultsSession.h"
#include "results/ResultsWireRecords.h"
#include "support/TestFixtures.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "chat/transcript/BackgroundResultsBanner.h"
#include "window/ContentView.h"
#include "window/MainWorkspaces.h"
#include "window/WindowDialogs.h"
#include "window/ContentViewStandin.h"
#include "window/ResultsRouter.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString kResultsFocusThread = QStringLiteral("t-focus");
const QString kResultsOtherThread = QStringLiteral("t-other");
const QString kResultsProject = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");

DisplayWindowItem resultsTestCommit(const QString& title, int revision, const QString& project = kResultsProject)
{
    DisplayWindowItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.contentType = QStringLiteral("markdown");
    item.url = QUrl(QStringLiteral("http://127.0.0.1:9/results/report.md"));
    item.committedArtifactURL = item.url;
    item.projectID = project;
    item.revisionNumber = revision;
    return item;
}

DisplayWindowItem resultsTestEmbed()
{
    DisplayWindowItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("Clip");
    item.contentType = QStringLiteral("web_embed");
    item.url = QUrl(QStringLiteral("https://www.youtube.com/embed/abc"));
    return item;
}

} // namespace

// Display requests of the agent: where each goes, the background banner and its texts, and the
// Results events of the window's stream. The backend is never started: its state is "idle".
class TestContentViewResults : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        ContentViewStandin::resetWindowState();
        m_backend = std::make_unique<PythonBackend>();
        m_appState = std::make_unique<AppState>();
        m_content = std::make_unique<ContentView>(m_backend.get(), m_appState.get(), nullptr, nullptr);
        // No tab and no chat thread: the hub's selected conversation is the one in focus.
        m_appState->selectedThreadID = kResultsFocusThread;
        m_now = QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
        m_content->resultsRouter()->setBackgroundResultsClock([this] { return m_now; });
    }

    void cleanup()
    {
        m_content.reset();
        m_appState.reset();
        m_backend.reset();
    }

    void focusRules_data()
    {
        QTest::addColumn<QString>("thread");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("chat");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("inFocus");
        QTest::addColumn<bool>("mainChat");
        QTest::newRow("tab decides") << "a" << "a" << "b" << "a" << "a" << false << false;
        QTest::newRow("tab equal") << " a " << "" << "a" << "" << "" << true << true;
        QTest::newRow("chat when tab unusable") << "a" << "" << "bad id!" << "a" << "" << true << true;
        QTest::newRow("bound or selected") << "a" << "x" << "" << "" << "a" << true << false;
        QTest::newRow("unusable thread") << "-a" << "-a" << "-a" << "-a" << "-a" << false << false;
        QTest::newRow("nothing usable") << "a" << "" << "" << "" << "" << false << false;
    }

    void focusRules()
    {
        QFETCH(QString, thread);
        QFETCH(QString, bound);
        QFETCH(QString, tab);
        QFETCH(QString, chat);
        QFETCH(QString, selected);
        QFETCH(bool, inFocus);
        QFETCH(bool, mainChat);
        QCOMPARE(isResultsThreadInFocus(thread, bound, tab, chat, selected), inFocus);
        QCOMPARE(isMainChatThread(thread, tab, chat), mainChat);
    }

    void singleCommitTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line breaks") << "Quarterly\r\nreport\nfinal" << "Quarterly report final";
        QTest::newRow("empty") << "  \n " << "Untitled result";
        QTest::newRow("60 kept") << QString(60, u'a') << QString(60, u'a');
        QTest::newRow("61 cut") << QString(61, u'a') << QString(59, u'a') + QStringLiteral("\u2026");
        QTest::newRow("graphemes") << QString(61, u'e').replace(u'e', QStringLiteral("e\u0301"))
                                   << QString(59, u'e').replace(u'e', QStringLiteral("e\u0301")) + QStringLiteral("\u2026");
    }

    void singleCommitTitles()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QCOMPARE(backgroundResultsSingleCommitTitle(title), shown);
    }

    void singleLineTitles()
    {
        QCOMPARE(resultsSingleLineTitle(QStringLiteral("  A\n  plan \t of work "), 120), QStringLiteral("A   plan  of work"));
        QCOMPARE(resultsSingleLineTitle(QStringLiteral("   "), 120), std::optional<QString>());
        QCOMPARE(resultsSingleLineTitle(QString(130, u'x'), 120), QString(120, u'x'));
    }

    void webEmbedOutOfFocusOpensNothingAndIsNotRecorded()
    {
        m_content->resultsRouter()->routeDisplayItem(resultsTestEmbed(), kResultsOtherThread, false, std::nullopt);
        QVERIFY(!m_content->workspaces()->displayWindowController()->shownItem());
        QVERIFY(!m_content->workspaces()->resultsSession()->latestItem(kResultsOtherThread));
        m_content->resultsRouter()->routeDisplayItem(resultsTestEmbed(), kResultsOtherThread, true, std::nullopt);
        QCOMPARE(m_content->workspaces()->displayWindowController()->shownItem()->contentType, QStringLiteral("web_embed"));
        QVERIFY(!m_content->workspaces()->resultsSession()->latestItem(kResultsOtherThread));
        m_content->workspaces()->displayWindowController()->close();
    }

    void autoSwitchSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("storedMode");
        QTest::addColumn<bool>("userInitiated");
        QTest::addColumn<bool>("switches");
        QTest::newRow("always") << "always" << "vault" << false << true;
        QTest::newRow("unknown reads always") << "sometimes" << "chat" << false << true;
        QTest::newRow("chatOnly from chat") << "chatOnly" << "chat" << false << true;
        QTest::newRow("chatOnly from vault") << "chatOnly" << "vault" << false << false;
        QTest::newRow("never") << "never" << "chat" << false << false;
        QTest::newRow("never but asked for") << "never" << "chat" << true << true;
    }

    void autoSwitchSetting()
    {
        QFETCH(QString, setting);
        QFETCH(QString, storedMode);
        QFETCH(bool, userInitiated);
        QFETCH(bool, switches);
        UserDefaults::standard().setValue(QStringLiteral("kavo_results_auto_switch_mode_v1"), setting);
        UserDefaults::standard().setValue(QString::fromLatin1(MainWorkspaces::workspaceModeKey), storedMode);
        m_content->workspaces()->resultsSession()->insertUnseen(kResultsProject, kResultsFocusThread);
        m_content->resultsRouter()->routeDisplayItem(resultsTestCommit(QStringLiteral("Report"), 1), kResultsFocusThread, userInitiated,
                                    std::nullopt);
        QCOMPARE(m_content->workspaces()->mode() == MainWorkspaceMode::Results, switches);
        // Brought to the front, the result counts as seen.
        QCOMPARE(m_content->workspaces()->resultsSession()->unseenProjectIDs().contains(kResultsProject), !switches);
        QCOMPARE(m_content->workspaces()->resultsSession()->focusedThreadID(), switches ? kResultsFocusThread : QString());
        if (switches)
            QCOMPARE(m_content->workspaces()->resultsSession()->projectLoad().openedProjectID(), std::optional<QString>(kResultsProject));
        QVERIFY(!m_content->resultsRouter()->backgroundResultsBanner());
    }

    void breakoutOpensTheDisplayWindowToo()
    {
        UserDefaults::standard().setValue(QStringLiteral("kavo_results_auto_breakout_v1"), true);
        UserDefaults::standard().setValue(QStringLiteral("kavo_results_auto_switch_mode_v1"), QStringLiteral("never"));
        m_content->resultsRouter()->routeDisplayItem(resultsTestCommit(QStringLiteral("Report"), 1), kResultsFocusThread, false, std::nullopt);
        QVERIFY(m_content->workspaces()->displayWindowController()->shownItem());
        QCOMPARE(m_content->workspaces()->mode(), MainWorkspaceMode::Chat);
        QVERIFY(m_content->workspaces()->resultsSession()->latestItem(kResultsFocusThread));
        m_content->workspaces()->displayWindowController()->close();
    }

    void backgroundCommitsRaiseOneCoalescedBanner()
    {
        m_content->resultsRouter()->routeDisplayItem(resultsTestCommit(QStringLiteral("Draft\nplan"), 1), kResultsOtherThread, false, std::nullopt);
        QVERIFY(m_content->resultsRouter()->backgroundResultsBanner());
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->message, QStringLiteral("New result: Draft plan"));
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->actionTitle, QStringLiteral("View in Results"));
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->actionAccessibilityLabel,
                 QStringLiteral("Open result in Results workspace"));
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->projectID, std::optional<QString>(kResultsProject));
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->threadID, kResultsOtherThread);
        QVERIFY(!m_content->resultsRouter()->backgroundResultsBanner()->actionEnabled); // the backend is not ready
        // The same revision again is a duplicate: nothing new.
        m_content->resultsRouter()->dismissBackgroundResultsBanner();
        m_content->resultsRouter()->routeDisplayItem(resultsTestCommit(QStringLiteral("Draft"), 1), kResultsOtherThread, false, std::nullopt);
        QVERIFY(!m_content->resultsRouter()->backgroundResultsBanner());
        // Commits one second apart fold into one banner.
        for (int revision = 2; revision <= 4; ++revision) {
            m_now = m_now.addSecs(1);
            m_content->resultsRouter()->routeDisplayItem(resultsTestCommit(QStringLiteral("Draft"), revision), kResultsOtherThread, false,
                                        std::nullopt);
        }
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->coalescedCount, 3);
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->message, QStringLiteral("3 new results"));
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->actionTitle, QStringLiteral("Open results"));
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->actionAccessibilityLabel, QStringLiteral("Show new results in catalog"));
        // Three seconds later a commit starts a new single banner.
        m_now = m_now.addSecs(3);
        m_content->resultsRouter()->routeDisplayItem(resultsTestCommit(QStringLiteral("Final"), 5), kResultsOtherThread, false, std::nullopt);
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->coalescedCount, 1);
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->message, QStringLiteral("New result: Final"));
    }

    void noBannerForAskedOrBlockedCommits()
    {
        m_content->resultsRouter()->routeDisplayItem(resultsTestCommit(QStringLiteral("Asked"), 1), kResultsOtherThread, true, std::nullopt);
        QVERIFY(!m_content->resultsRouter()->backgroundResultsBanner());
        UserDefaults::standard().setValue(QStringLiteral("kavo_results_background_toast_v1"), false);
        m_content->resultsRouter()->routeDisplayItem(resultsTestCommit(QStringLiteral("Quiet"), 2), kResultsOtherThread, false, std::nullopt);
        QVERIFY(!m_content->resultsRouter()->backgroundResultsBanner());
        UserDefaults::standard().remove(QStringLiteral("kavo_results_background_toast_v1"));
        m_content->dialogs()->setShowOnboarding(true);
        QVERIFY(m_content->resultsRouter()->isAttentionBlocked());
        m_content->resultsRouter()->routeDisplayItem(resultsTestCommit(QStringLiteral("Blocked"), 3), kResultsOtherThread, false, std::nullopt);
        QVERIFY(!m_content->resultsRouter()->backgroundResultsBanner());
        // An unusable thread id is dropped before anything is recorded.
        m_content->resultsRouter()->routeDisplayItem(resultsTestCommit(QStringLiteral("Bad"), 4), QStringLiteral("../x"), false, std::nullopt);
        QVERIFY(!m_content->workspaces()->resultsSession()->latestItem(QStringLiteral("../x")));
    }

    void resultsInFrontOffersOpenResult()
    {
        UserDefaults::standard().setValue(QString::fromLatin1(MainWorkspaces::workspaceModeKey), QStringLiteral("results"));
        m_content->resultsRouter()->routeDisplayItem(resultsTestCommit(QStringLiteral("Deck"), 1), kResultsOtherThread, false, std::nullopt);
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->actionTitle, QStringLiteral("Open result"));
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->actionAccessibilityLabel, QStringLiteral("Open latest result"));
        // A second commit inside the window: the banner opens the catalog, in Results too.
        m_now = m_now.addSecs(1);
        m_content->resultsRouter()->routeDisplayItem(resultsTestCommit(QStringLiteral("Deck"), 2), kResultsOtherThread, false, std::nullopt);
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->coalescedCount, 2);
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->actionTitle, QStringLiteral("Open results"));
        QCOMPARE(m_content->resultsRouter()->backgroundResultsBanner()->actionAccessibilityLabel, QStringLiteral("Show new results in catalog"));
    }

    // Opening a catalog project's conversation: a blank thread completes at once; once opened,
    // the project that was on screen at its newest revision counts as seen.
    void openingAProjectsConversation()
    {
        ResultsProjectSummary blank;
        blank.id = kResultsProject;
        blank.threadID = QStringLiteral(" \n ");
        int completions = 0;
        m_content->resultsRouter()->openResultsProjectConversation(blank, [&completions] { ++completions; });
        QCOMPARE(completions, 1);

        m_content->workspaces()->resultsSession()->insertUnseen(kResultsProject, kResultsOtherThread);
        m_content->resultsRouter()->finishResultsProjectOpen(kResultsOtherThread, kResultsProject, false);
        QCOMPARE(m_content->workspaces()->resultsSession()->boundThreadID(), kResultsOtherThread);
        QVERIFY(m_content->workspaces()->resultsSession()->unseenProjectIDs().contains(kResultsProject)); // nothing viewed
        m_content->resultsRouter()->finishResultsProjectOpen(kResultsOtherThread, kResultsProject, true);
        QVERIFY(!m_content->workspaces()->resultsSession()->unseenProjectIDs().contains(kResultsProject));
    }

    void bannerTextsRender_data() { addAppearanceRows(); }

    void bannerTextsRender()
    {
        RowAppearance appearance;
        const DisplayWindowItem item = resultsTestCommit(QStringLiteral("Quarterly planning memo for the Lisbon offsite, draft three"), 2);
        const QList<BackgroundResultsBannerPayload> payloads{
            makeBackgroundResultsBannerPayload(item, kResultsOtherThread, 1, false, true),
            makeBackgroundResultsBannerPayload(item, kResultsOtherThread, 3, true, false)};
        int index = 0;
        for (const BackgroundResultsBannerPayload& payload : payloads) {
            BackgroundResultsBanner banner(payload, false, 0, {}, {});
            banner.resize(560, banner.sizeHint().height());
            banner.show();
            QVERIFY(QTest::qWaitForWindowExposed(&banner));
            const QImage image = banner.grab().toImage();
            QVERIFY(!image.isNull());
            QVERIFY(image.save(shotPath(QStringLiteral("results-banner-%1-%2").arg(appearance.suffix()).arg(index++))));
        }
    }

    void bannerGoesAwayByItself()
    {
        QSignalSpy changed(m_content->resultsRouter(), &ResultsRouter::backgroundResultsBannerChanged);
        m_content->resultsRouter()->showBackgroundResultsBanner(resultsTestCommit(QStringLiteral("Deck"), 1), kResultsOtherThread);
        QVERIFY(m_content->resultsRouter()->backgroundResultsBanner());
        QTRY_VERIFY_WITH_TIMEOUT(!m_content->resultsRouter()->backgroundResultsBanner(), 10000);
        QCOMPARE(changed.count(), 2);
    }

    void sidebarEventsAreValidatedAndRouted()
    {
        // A committed revision is taken only with its artifact present in the results folder.
        QVERIFY(QDir().mkpath(resultsFolderPath() + QStringLiteral("/p")));
        QFile artifact(resultsFolderPath() + QStringLiteral("/p/a.png"));
        QVERIFY(artifact.open(QIODevice::WriteOnly));
        artifact.write("png");
        artifact.close();
        QJsonObject display{{"type", "display_window"}, {"thread_id", kResultsOtherThread},
                            {"url", "http://127.0.0.1:9/files/a.png"}, {"results_project_id", kResultsProject},
                            {"results_revision", "7"}, {"results_artifact_relpath", "p/a.png"}, {"title", "Chart"}};
        m_content->resultsRouter()->handleSidebarDisplayWindow(display);
        const std::optional<DisplayWindowItem> recorded = m_content->workspaces()->resultsSession()->latestItem(kResultsOtherThread);
        QVERIFY(recorded);
        QCOMPARE(recorded->revisionNumber, std::optional<int>(7));
        QCOMPARE(recorded->revisionCount, std::optional<int>(7));
        QVERIFY(m_content->resultsRouter()->backgroundResultsBanner());

        QJsonObject withoutThread = display;
        withoutThread.remove(QStringLiteral("thread_id"));
        withoutThread[QStringLiteral("results_revision")] = 8;
        m_content->resultsRouter()->handleSidebarDisplayWindow(withoutThread);
        QCOMPARE(m_content->workspaces()->resultsSession()->latestItem(kResultsOtherThread)->revisionNumber, std::optional<int>(7));
        QJsonObject elsewhere = display;
        elsewhere[QStringLiteral("url")] = QStringLiteral("http://example.com/a.png");
        elsewhere[QStringLiteral("thread_id")] = QStringLiteral("t-3");
        elsewhere.remove(QStringLiteral("results_artifact_relpath")); // a plain page must be on loopback
        m_content->resultsRouter()->handleSidebarDisplayWindow(elsewhere);
        QVERIFY(!m_content->workspaces()->resultsSession()->latestItem(QStringLiteral("t-3")));
    }

    void sidebarRenamesAreValidated_data()
    {
        QTest::addColumn<QString>("projectID");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("applied");
        QTest::newRow("valid") << kResultsProject << " Q3\nplan " << true;
        QTest::newRow("not a uuid") << "abc" << "Plan" << false;
        QTest::newRow("missing project") << "" << "Plan" << false;
        QTest::newRow("blank title") << kResultsProject << "   " << false;
    }

    void sidebarRenamesAreValidated()
    {
        QFETCH(QString, projectID);
        QFETCH(QString, title);
        QFETCH(bool, applied);
        // A loaded copy of the project shows whether the new title reached the session.
        DisplayWindowItem known;
        known.projectID = kResultsProject;
        known.projectTitle = QStringLiteral("Before");
        m_content->workspaces()->resultsSession()->applyLatestItem(known, QStringLiteral("t-rename-check"), false);
        m_content->resultsRouter()->handleSidebarProjectRenamed(QJsonObject{{"type", "results_project_renamed"},
                                                           {"thread_id", kResultsOtherThread},
                                                           {"results_project_id", projectID},
                                                           {"results_project_title", title}});
        const std::optional<DisplayWindowItem> latest =
            m_content->workspaces()->resultsSession()->latestItem(QStringLiteral("t-rename-check"));
        QCOMPARE(latest->projectTitle,
                 std::optional<QString>(applied ? QStringLiteral("Q3 plan") : QStringLiteral("Before")));
    }

    void parkedDeliverableWaitsForAReadyBackend()
    {
        PendingResultsDeliverable parked;
        parked.item = resultsTestCommit(QStringLiteral("Parked"), 1);
        parked.threadID = kResultsOtherThread;
        m_appState->holdResultsDeliverable(parked);
        m_content->installStateHubActions();
        QVERIFY(m_appState->pendingResultsDeliverable);
        QVERIFY(!m_content->workspaces()->resultsSession()->latestItem(kResultsOtherThread));
    }

    void bindingFollowsTheSelectedTab()
    {
        m_content->resultsRouter()->bindResultsSession(QStringLiteral("  t-bound \n"));
        QCOMPARE(m_content->workspaces()->resultsSession()->boundThreadID(), QStringLiteral("t-bound"));
        m_content->resultsRouter()->bindResultsSession(); // no tab selected: empty text
        QCOMPARE(m_content->workspaces()->resultsSession()->boundThreadID(), QString());
        QCOMPARE(m_content->resultsRouter()->resultsConversationTitle(), std::optional<QString>());
    }

private:
    std::unique_ptr<PythonBackend> m_backend;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<ContentView> m_content;
    QDateTime m_now;
};

KAVO_TEST(TestContentViewResults)
#include "TestContentViewResults.moc"
