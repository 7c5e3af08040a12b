#include "app/DisplayWindowItem.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "platform/AppClock.h"
#include "platform/UserDefaults.h"
#include "results/DisplayWindowController.h"
#include "results/ResultsSession.h"
#include "support/TestRegistry.h"
#include "window/ContentView.h"
#include "window/ContentViewStandinWindow.h"
#include "window/ConversationListLoader.h"
#include "window/MainWorkspaces.h"
#include "window/ReadyBootstrap.h"
#include "window/ResultsRouter.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>

#include <memory>

namespace {

DisplayWindowItem resultsSwitchReport()
{
    DisplayWindowItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("Report");
    item.contentType = QStringLiteral("markdown");
    item.url = QUrl(QStringLiteral("http://127.0.0.1:9/results/report.md"));
    item.committedArtifactURL = item.url;
    item.projectID = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    item.revisionNumber = 1;
    return item;
}

} // namespace

// A Markdown report for the conversation in front, with "Switch to Results" set, while the user
// writes in the main chat: what is typed stays in the composer it was typed into (the Results
// workspace brings a chat of its own, which would take the keys), against the real stand-in.
class TestResultsSwitchWhileWriting : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ContentViewStandin::prepareClass();
        ContentViewStandin::resetWindowState();
        ContentViewStandin::startReadyBackend(m_backend);
    }

    void cleanupTestCase()
    {
        m_backend->stop();
        m_backend.reset();
        ContentViewStandin::finishClass();
    }

    void init()
    {
        UserDefaults::standard().remove(QString::fromLatin1(MainWorkspaces::workspaceModeKey));
        UserDefaults::standard().remove(QString::fromLatin1(ResultsRouter::resultsAutoBreakoutKey));
    }

    void aReportWaitsWhileTheComposerIsInUse_data()
    {
        QTest::addColumn<bool>("composerHasTheKeys");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("erased");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<bool>("breakout");
        QTest::addColumn<bool>("switches");
        QTest::newRow("writing a message") << true << "Dear team," << 0 << 0 << false << false;
        QTest::newRow("writing, display window on") << true << "Dear team," << 0 << 0 << true << false;
        QTest::newRow("a draft kept a while") << true << "Dear team," << 0 << 60000 << false << false;
        QTest::newRow("typed and erased just now") << true << "ok" << 2 << 1000 << false << false;
        QTest::newRow("typed and erased a minute ago") << true << "ok" << 2 << 60000 << false << true;
        QTest::newRow("draft left, keys elsewhere") << false << "Dear team," << 0 << 0 << false << true;
    }

    void aReportWaitsWhileTheComposerIsInUse()
    {
        QFETCH(bool, composerHasTheKeys);
        QFETCH(QString, typed);
        QFETCH(int, erased);
        QFETCH(int, pauseMs);
        QFETCH(bool, breakout);
        QFETCH(bool, switches);
        UserDefaults::standard().setValue(QString::fromLatin1(ResultsRouter::resultsAutoBreakoutKey), breakout);
        ContentViewStandin::MainWindow window(m_backend.get(), {1280, 820});
        ContentView* content = window.content();
        QVERIFY(content);
        QVERIFY(QTest::qWaitFor([content] { return content->readyBootstrap()->didRun() && content->listLoader()->loadedOnce(); },
                                15000));
        QVERIFY(QTest::qWaitForWindowActive(content->window()));
        QTRY_VERIFY_WITH_TIMEOUT(!content->currentTabThreadID().isEmpty(), 10000);
        const QString thread = content->currentTabThreadID();
        QTRY_COMPARE_WITH_TIMEOUT(content->chatViewModel()->currentThreadID(), thread, 10000);
        ManualClock clock;
        ResultsRouter& router = *content->resultsRouter();
        router.setBackgroundResultsTimerClock(clock);
        const auto restoreClock = qScopeGuard([&router] { router.setBackgroundResultsTimerClock(AppClock::system()); });

        ChatView* chat = content->chatView();
        // What is left unsent would come back in the next test's window.
        const auto emptyComposer = qScopeGuard([chat] { chat->composer()->setInputText(QString()); });
        chat->focusComposer();
        DropTextView* field = chat->inputBar()->textView()->textView();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, typed);
        QTRY_COMPARE(chat->composer()->inputText(), typed);
        for (int i = 0; i < erased; ++i)
            QTest::keyClick(field, Qt::Key_Backspace);
        const QString kept = field->toPlainText();
        QTRY_COMPARE(chat->composer()->inputText(), kept);
        clock.advance(pauseMs);
        if (!composerHasTheKeys) {
            field->clearFocus();
            QTRY_VERIFY(!field->hasFocus());
        }

        router.routeDisplayItem(resultsSwitchReport(), thread, false, std::nullopt);
        QVERIFY(content->workspaces()->resultsSession()->latestItem(thread));
        QCOMPARE(content->workspaces()->mode() == MainWorkspaceMode::Results, switches);
        QVERIFY(!content->workspaces()->displayWindowController()->shownItem());
        if (switches) {
            // The reply ending after the switch asks the keys back for its composer: they stay
            // where the user sees them, in the Results workspace, not on the chat it hid.
            chat->composer()->requestInputFocus();
            // The composer's request is served on the next turn, before what is queued after it.
            bool servedBefore = false;
            QMetaObject::invokeMethod(this, [&servedBefore] { servedBefore = true; }, Qt::QueuedConnection);
            QTRY_VERIFY(servedBefore);
            QVERIFY(QApplication::focusWidget());
            QVERIFY(QApplication::focusWidget() != field);
            QVERIFY(QApplication::focusWidget()->isVisible());
            return;
        }
        QVERIFY(field->isVisible());
        QTest::qWait(100); // a pane shown by a switch would take the keys on the next turn
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" more"));
        QCOMPARE(field->toPlainText(), kept + QStringLiteral(" more"));
        QTRY_COMPARE(chat->composer()->inputText(), kept + QStringLiteral(" more"));
    }

private:
    std::unique_ptr<PythonBackend> m_backend;
};

KAVO_TEST(TestResultsSwitchWhileWriting)
#include "TestResultsSwitchWhileWriting.moc"
