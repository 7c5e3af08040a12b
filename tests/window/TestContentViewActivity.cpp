#include "activity/ActivityViewModel.h"
#include "app/BootWindowController.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "window/ContentView.h"
#include "window/KavoApp.h"

#include <QTest>

using namespace BackendTestSupport;

// The main content owns the one activity model: idle until the backend is ready, then following it.
class TestContentViewActivity : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        PythonBackend::setTestHostOverride(false);
        installInterpreter();
    }

    void cleanupTestCase()
    {
        PythonBackend::setTestHostOverride(std::nullopt);
    }

    void init()
    {
        BootWindowController::shared().resetForTesting();
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
        seedFinishedOnboarding();
    }

    void notStartedWithoutABackend()
    {
        PythonBackend backend; // never started
        ContentView content(&backend, nullptr, nullptr, nullptr);
        QVERIFY(content.activityViewModel());
        QVERIFY(!content.activityViewModel()->isStarted());
    }

    void startsWhenTheBackendIsReady()
    {
        KavoApp app;
        QWidget* window = app.showMainWindow();
        QVERIFY(window);
        // Built once the backend's process is on its way.
        QTRY_VERIFY(window->findChild<ContentView*>());
        auto* content = window->findChild<ContentView*>();
        ActivityViewModel* activity = content->activityViewModel();
        QTRY_VERIFY_WITH_TIMEOUT(app.backend()->state().isReady(), 20000);
        QVERIFY(activity->isStarted());
        QTRY_VERIFY(activity->connected());

        // The stand-in's own work reaches the model: a chat turn shows as agent activity.
        const QString thread = QStringLiteral("t-content-activity");
        const QByteArray body = "{\"text\":\"hello\",\"thread_id\":\"" + thread.toUtf8() + "\"}";
        QCOMPARE(request("POST", endpoint(*app.backend(), "send"), app.backend()->authToken(), body).status, 200);
        const auto agentFinished = [&] {
            for (const ActivityItem& item : activity->recentItems()) {
                if (item.source == QLatin1String("agent") && item.threadID == thread && item.state == QLatin1String("completed"))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(agentFinished(), 15000);
        app.backend()->stop();
    }
};

KAVO_TEST(TestContentViewActivity)
#include "TestContentViewActivity.moc"
