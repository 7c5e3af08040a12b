#include "app/StaticBackendEndpoint.h"
#include "chat/bubbles/LogTextView.h"
#include "chat/engine/BackgroundAgentLogModel.h"
#include "chat/transcript/BackgroundAgentLogController.h"
#include "chat/transcript/BackgroundAgentLogView.h"
#include "design/WindowFrameAutosaveModifier.h"
#include "platform/UserDefaults.h"
#include "support/ReplyFixture.h"
#include "support/StandinBackend.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonParseError>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using MainArea = BackgroundAgentLogView::MainArea;


namespace {


BackendReply transportFailure(const QString& error, bool timedOut = false)
{
    BackendReply r;
    r.sent = true;
    r.error = error;
    r.timedOut = timedOut;
    return r;
}

QString parseErrorText(const QByteArray& body)
{
    QJsonParseError error;
    QJsonDocument::fromJson(body, &error);
    return error.errorString();
}

QString logPath()
{
    return QDir::homePath() + QStringLiteral("/.kavo/logs/background.log");
}

void writeLog(const QByteArray& text)
{
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.kavo/logs"));
    QFile file(logPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QString manyLines(int count, const QString& prefix)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("2026-01-01T00:00:%1 %2 line %3").arg(i % 60, 2, 10, QLatin1Char('0')).arg(prefix).arg(i);
    return lines.join(u'\n') + u'\n';
}

} // namespace

class TestBackgroundAgentLogWindow : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;

    static bool waitForLoad(BackgroundAgentLogModel* model)
    {
        QSignalSpy finished(model, &BackgroundAgentLogModel::loadFinished);
        return finished.wait(10000);
    }

private slots:
    void initTestCase()
    {
        QFile::remove(logPath());
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
    }

    void cleanup()
    {
        if (BackgroundAgentLogController* controller = BackgroundAgentLogController::current()) {
            if (QWidget* window = controller->window())
                window->close();
        }
        QTRY_VERIFY(!BackgroundAgentLogController::current());
    }

    void repliesToState_data()
    {
        QTest::addColumn<BackendReply>("reply");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<std::optional<QString>>("content");
        QTest::addColumn<QString>("note");
        const std::optional<QString> none;
        QTest::newRow("content") << answeredReply(200, R"({"content":"a\nb\n","truncated":false})") << none
                                 << std::optional<QString>("a\nb\n") << QString();
        QTest::newRow("truncated") << answeredReply(200, R"({"content":"tail","truncated":true})") << none
                                   << std::optional<QString>("tail") << QStringLiteral("Showing last ~100 KB of log");
        QTest::newRow("truncated not boolean") << answeredReply(200, R"({"content":"x","truncated":"yes"})") << none
                                               << std::optional<QString>("x") << QString();
        QTest::newRow("content missing") << answeredReply(200, R"({"truncated":true})") << none << std::optional<QString>("")
                                         << QStringLiteral("Showing last ~100 KB of log");
        QTest::newRow("content not text") << answeredReply(200, R"({"content":42})") << none << std::optional<QString>("")
                                          << QString();
        QTest::newRow("error wins over content")
            << answeredReply(200, R"({"error":"  Log unreadable ","content":"x","truncated":true})")
            << std::optional<QString>("  Log unreadable ") << none << QString();
        QTest::newRow("error not text") << answeredReply(200, R"({"error":7,"content":"x"})") << none
                                        << std::optional<QString>("x") << QString();
        QTest::newRow("http error with object") << answeredReply(500, R"({"content":"still shown"})") << none
                                                << std::optional<QString>("still shown") << QString();
        QTest::newRow("http error with error") << answeredReply(404, R"({"error":"Not found"})")
                                               << std::optional<QString>("Not found") << none << QString();
        QTest::newRow("array") << answeredReply(200, R"(["content"])") << std::optional<QString>("Invalid response") << none
                               << QString();
        QTest::newRow("not json") << answeredReply(502, "Bad Gateway") << std::optional<QString>(parseErrorText("Bad Gateway"))
                                  << none << QString();
        QTest::newRow("empty body") << answeredReply(200, "") << std::optional<QString>(parseErrorText("")) << none << QString();
        QTest::newRow("transport") << transportFailure("Connection refused")
                                   << std::optional<QString>("Connection refused") << none << QString();
        QTest::newRow("timed out") << transportFailure("timed out", true)
                                   << std::optional<QString>("The request timed out.") << none << QString();
    }
    void repliesToState()
    {
        QFETCH(BackendReply, reply);
        QFETCH(std::optional<QString>, error);
        QFETCH(std::optional<QString>, content);
        QFETCH(QString, note);
        const BackgroundAgentLogModel::Outcome outcome = BackgroundAgentLogModel::outcomeFromReply(reply);
        QCOMPARE(outcome.errorMessage, error);
        QCOMPARE(outcome.logContent, content);
        QCOMPARE(outcome.truncatedNote, note);
    }

    void withoutBackendShowsNotAvailable()
    {
        BackgroundAgentLogModel noBackend(static_cast<BackendEndpoint*>(nullptr));
        BackgroundAgentLogView view(&noBackend, {});
        QCOMPARE(view.mainArea(), MainArea::loading);
        view.show();
        QTRY_COMPARE(view.mainArea(), MainArea::error);
        QCOMPARE(view.errorLabel()->text(), QStringLiteral("Backend not available"));
        QVERIFY(!view.refreshButton()->isEnabled()); // no backend object at all

        // A backend that has not started yet: the same text, and Refresh stays usable.
        StaticBackendEndpoint idle;
        BackgroundAgentLogModel model(&idle);
        BackgroundAgentLogView idleView(&model, {});
        idleView.show();
        QTRY_COMPARE(idleView.mainArea(), MainArea::error);
        QCOMPARE(idleView.errorLabel()->text(), QStringLiteral("Backend not available"));
        QVERIFY(idleView.refreshButton()->isEnabled());
        QSignalSpy finished(&model, &BackgroundAgentLogModel::loadFinished);
        idleView.refreshButton()->click();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(idleView.errorLabel()->text(), QStringLiteral("Backend not available"));
        QCOMPARE(idle.startCount(), 0); // reading the log never starts the backend
    }

    void loadsAndRefreshesFromTheBackend()
    {
        QFile::remove(logPath());
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        BackgroundAgentLogModel model(&endpoint);
        BackgroundAgentLogView view(&model, {});
        view.resize(720, 480);
        QSignalSpy finished(&model, &BackgroundAgentLogModel::loadFinished);
        view.show();
        QVERIFY(view.hasStartedFirstLoad());
        QCOMPARE(view.mainArea(), MainArea::loading);
        QVERIFY(!view.refreshButton()->isEnabled());
        QVERIFY(finished.wait(10000));
        QCOMPARE(view.mainArea(), MainArea::empty);
        QCOMPARE(view.emptyLabel()->text(),
                 QStringLiteral("Log file is empty or doesn't exist yet.\n\nThe background agent writes to "
                                "~/.kavo/logs/background.log when it runs."));
        QVERIFY(view.truncatedNoteLabel()->isHidden());
        QVERIFY(view.refreshButton()->isEnabled());
        view.grab().save(QStringLiteral("/tmp/cs/log_empty.png"));

        writeLog(manyLines(200, QStringLiteral("started")).toUtf8());
        view.refreshButton()->click();
        QCOMPARE(view.mainArea(), MainArea::loading);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
        QCOMPARE(view.mainArea(), MainArea::log);
        QCOMPARE(view.logTextView()->text(), manyLines(200, QStringLiteral("started")));
        QPlainTextEdit* text = view.logTextView()->textView();
        QTRY_VERIFY(text->verticalScrollBar()->maximum() > 0);
        QCOMPARE(text->verticalScrollBar()->value(), text->verticalScrollBar()->maximum());
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(QFontInfo(text->font()).fixedPitch());
        view.grab().save(QStringLiteral("/tmp/cs/log_content.png"));

        // The same text again leaves the scroll position where the user put it.
        text->verticalScrollBar()->setValue(3);
        view.refreshButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 10000);
        QCOMPARE(view.mainArea(), MainArea::log);
        QCOMPARE(text->verticalScrollBar()->value(), 3);

        // A changed text scrolls to the end again.
        writeLog(manyLines(260, QStringLiteral("stopped")).toUtf8());
        view.refreshButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 4, 10000);
        QTRY_COMPARE(text->verticalScrollBar()->value(), text->verticalScrollBar()->maximum());
        QVERIFY(text->verticalScrollBar()->value() > 3);

        // A log longer than the backend serves: the tail and the header's note.
        writeLog(manyLines(4000, QStringLiteral("restarted")).toUtf8());
        view.refreshButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 5, 10000);
        QCOMPARE(view.mainArea(), MainArea::log);
        QVERIFY(view.truncatedNoteLabel()->isVisible());
        QCOMPARE(view.truncatedNoteLabel()->text(), QStringLiteral("Showing last ~100 KB of log"));
        QVERIFY(view.logTextView()->text().endsWith(QStringLiteral("restarted line 3999\n")));
        QVERIFY(!view.logTextView()->text().contains(QStringLiteral("restarted line 0\n")));
        view.grab().save(QStringLiteral("/tmp/cs/log_truncated.png"));
        // Header geometry: the buttons sit at the right, the note at the left, inside 8 points.
        QVERIFY(view.closeButton()->geometry().right() <= view.width() - 8);
        QVERIFY(view.refreshButton()->geometry().right() < view.closeButton()->geometry().left());
        QCOMPARE(view.truncatedNoteLabel()->geometry().left(), 8);
    }

    void tokenIsRequiredAndErrorTextShown()
    {
        // A wrong token: the backend's JSON error is shown as it came.
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), QStringLiteral("not-the-token"));
        BackgroundAgentLogModel model(&endpoint);
        BackgroundAgentLogView view(&model, {});
        view.resize(720, 480);
        view.show();
        QVERIFY(waitForLoad(&model));
        QCOMPARE(view.mainArea(), MainArea::error);
        QVERIFY(!view.errorLabel()->text().isEmpty());
        QVERIFY(view.refreshButton()->isEnabled());
        QVERIFY(view.closeButton()->isEnabled());
        view.grab().save(QStringLiteral("/tmp/cs/log_error.png"));

        // Nothing listening: the transport error's description.
        StaticBackendEndpoint gone(QUrl(QStringLiteral("http://127.0.0.1:1")), m_backend.token());
        BackgroundAgentLogModel goneModel(&gone);
        goneModel.load();
        QVERIFY(waitForLoad(&goneModel));
        QVERIFY(goneModel.errorMessage());
        QVERIFY(!goneModel.errorMessage()->isEmpty());
    }

    void showOpensOneWindowAndSavesItsFrame()
    {
        QFile::remove(logPath());
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        int firstClosed = 0;
        BackgroundAgentLogController::show(&endpoint, [&firstClosed] { ++firstClosed; });
        BackgroundAgentLogController* first = BackgroundAgentLogController::current();
        QVERIFY(first);
        QPointer<QWidget> firstWindow = first->window();
        QVERIFY(firstWindow && firstWindow->isVisible());
        QCOMPARE(firstWindow->windowTitle(), QStringLiteral("Background Agent Log"));
        QCOMPARE(firstWindow->size(), QSize(720, 480));
        QCOMPARE(firstWindow->minimumSize(), QSize(400, 300));
        QVERIFY(waitForLoad(first->model()));
        QCOMPARE(first->hostingView()->mainArea(), MainArea::empty);

        firstWindow->setGeometry(40, 50, 640, 420);
        QTRY_COMPARE(WindowFrameAutosaveModifier::frameFromString(
                         UserDefaults::standard().value(QStringLiteral("KavoBackgroundAgentLogWindow")).toString()).size(),
                     QSize(640, 420));

        // Showing again closes the open window (its close action runs once) and loads afresh.
        int secondClosed = 0;
        BackgroundAgentLogController::show(&endpoint, [&secondClosed] { ++secondClosed; });
        QCOMPARE(firstClosed, 1);
        BackgroundAgentLogController* second = BackgroundAgentLogController::current();
        QVERIFY(second && second != first);
        // Heard from here: the load may end while the first window goes, before the wait below.
        QSignalSpy secondLoaded(second->model(), &BackgroundAgentLogModel::loadFinished);
        QVERIFY(second->window() != firstWindow);
        // Read before the event loop runs, which may finish the load.
        QCOMPARE(second->hostingView()->mainArea(), MainArea::loading);
        QTRY_VERIFY(!firstWindow);
        // The saved frame replaces the centred one.
        QCOMPARE(second->window()->size(), QSize(640, 420));
        QVERIFY(!secondLoaded.isEmpty() || secondLoaded.wait(10000));

        // "Close" runs the close action exactly once and releases the controller.
        QPointer<BackgroundAgentLogController> secondRef = second;
        second->hostingView()->closeButton()->click();
        QCOMPARE(secondClosed, 1);
        QVERIFY(!BackgroundAgentLogController::current());
        QTRY_VERIFY(!secondRef);
        QCOMPARE(firstClosed, 1);

        // The window's own close control works the same way, and a later show opens a new window.
        int thirdClosed = 0;
        BackgroundAgentLogController::show(&endpoint, [&thirdClosed] { ++thirdClosed; });
        QVERIFY(BackgroundAgentLogController::current());
        BackgroundAgentLogController::current()->window()->close();
        QCOMPARE(thirdClosed, 1);
        QVERIFY(!BackgroundAgentLogController::current());
    }
};

KAVO_TEST(TestBackgroundAgentLogWindow)
#include "TestBackgroundAgentLogWindow.moc"
