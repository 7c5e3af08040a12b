#include "app/AppState.h"
#include "app/BootProgressModel.h"
#include "app/BootWindowController.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ChatRequests.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/ChatWelcome.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "window/ContentView.h"
#include "window/KavoApp.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace BackendTestSupport;

namespace {

QStringList agentTexts(const ChatViewModel& chat)
{
    QStringList texts;
    for (const ChatMessage& message : chat.messages()) {
        if (!message.isUser())
            texts << message.text;
    }
    return texts;
}

} // namespace

// The main window as the application shows it, its supervisor running the stand-in backend:
// once start-up is over, a new, empty conversation gets the agent's welcome.
class TestMainWindowWelcome : public QObject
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
        // Each row starts from an empty conversation store, whose first conversation is new.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(QDir::homePath() + "/.kavo/standin.db" + suffix);
    }

    void newConversationIsWelcomedAfterStartup_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("welcomed");
        QTest::newRow("classic") << "classic" << true;
        QTest::newRow("modern: no welcome") << "modern" << false;
    }

    void newConversationIsWelcomedAfterStartup()
    {
        QFETCH(QString, layout);
        QFETCH(bool, welcomed);
        KavoApp app;
        UserDefaults::standard().setValue("kavo_layout_v1", layout); // after the one-time migration
        QWidget* window = app.showMainWindow();
        QVERIFY(window);
        // Built once the backend's process is on its way.
        QTRY_VERIFY(window->findChild<ContentView*>());
        auto* content = window->findChild<ContentView*>();
        ChatViewModel* chat = content->chatViewModel();
        QVERIFY2(!chat->welcome()->allowProactiveWelcome(), "start-up has not finished yet");

        QTRY_VERIFY_WITH_TIMEOUT(app.backend()->state().isReady(), 20000);
        // Start-up ends once the conversation list is in and the last conversation selected.
        QTRY_VERIFY_WITH_TIMEOUT(app.bootProgress()->hasFinished(), 15000);
        QVERIFY(app.appState()->isLaunchComplete);
        QVERIFY(!content->currentTabThreadID().isEmpty());
        QVERIFY(chat->welcome()->allowProactiveWelcome());

        // What the backend stored for the conversation: the welcome turn is its only message.
        const auto storedMessages = [&] {
            QUrl usage = endpoint(*app.backend(), "chat/context_usage");
            usage.setQuery("thread_id=" + content->currentTabThreadID());
            const HttpResult reply = request("GET", usage, app.backend()->authToken());
            return reply.status == 200 ? reply.body.value("messages_count").toInt() : -1;
        };
        if (welcomed) {
            QTRY_COMPARE_WITH_TIMEOUT(storedMessages(), 1, 10000);
            QVERIFY(!chat->welcome()->deferredWelcomeThreadID());
        } else {
            // The load has settled, and the welcome been decided, once the context usage is in.
            QTRY_VERIFY_WITH_TIMEOUT(chat->requests()->contextUsage().has_value() && !chat->welcome()->isTriggeringWelcome(), 10000);
            QTest::qWait(300);
            QCOMPARE(storedMessages(), 0);
            QVERIFY(agentTexts(*chat).isEmpty());
            QVERIFY2(!chat->welcome()->deferredWelcomeThreadID(), "the modern layout defers nothing either");
        }

        app.backend()->stop();
    }

    void bootFinishedByContinuingAfterAFailureAllowsTheWelcome()
    {
        // The launch view's continue after a failure ends start-up by the other path.
        BootProgressModel boot({}, {}, false);
        PythonBackend backend; // never started: it stays idle
        ContentView content(&backend, nullptr, nullptr, &boot);
        QVERIFY(!content.chatViewModel()->welcome()->allowProactiveWelcome());
        boot.fail("Backend crashed 3 times. Try Retry.");
        QVERIFY2(!content.chatViewModel()->welcome()->allowProactiveWelcome(), "a failed start-up allows nothing");
        boot.continueAfterFailure();
        QVERIFY(content.chatViewModel()->welcome()->allowProactiveWelcome());
    }
};

KAVO_TEST(TestMainWindowWelcome)
#include "TestMainWindowWelcome.moc"
