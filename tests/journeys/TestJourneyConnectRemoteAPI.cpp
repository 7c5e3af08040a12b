#include "journeys/JourneyHarness.h"

#include "setup/Screen3LLMChoice.h"
#include "support/PrivateKeyring.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

// A new user with a remote API that needs a key: the wizard's own-backend screen checks the
// address with the key, offers the server's chat models and saves the one picked; chat then
// streams from that model with the key, and a key the server stops taking is named as the cause.
class TestJourneyConnectRemoteAPI : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The key the user types is kept in the keyring: a session bus with one, as the suite's
        // runner gives, or this journey's own when run alone.
        QVERIFY2(m_keyring.start(), "could not start a private session bus with an unlocked gnome-keyring-daemon");
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyConnectRemoteAPI"));
        QString error;
        // Nothing in the backend's environment: only what the user types leads it to the API.
        QVERIFY2(m_journey->start(&error, false), qPrintable(error));
        m_journey->modelServer().setScript(remoteScript(kKey));
    }

    void ownBackendWithKeyAndModel()
    {
        JOURNEY_DO(m_journey->acceptAgreement());
        JOURNEY_DO(m_journey->openEngineChoice());
        auto* screen = JourneyHarness::find<Screen3LLMChoice>("Screen3LLMChoice");
        QVERIFY(screen);
        JourneyHarness::click(JourneyHarness::showing(QStringLiteral("I have my own backend"), screen));
        QTRY_VERIFY(screen->remoteField()->isVisible());
        JourneyHarness::click(screen->remoteField());
        JOURNEY_DO(JourneyHarness::type(screen->remoteField(), m_journey->modelServer().baseUrl()));
        JourneyHarness::click(screen->remoteKeyField());
        JOURNEY_DO(JourneyHarness::type(screen->remoteKeyField(), QString::fromLatin1(kKey)));
        QCOMPARE(screen->remoteKeyField()->echoMode(), QLineEdit::Password);
        JourneyHarness::click(screen->remoteCheckButton());
        QTRY_COMPARE_WITH_TIMEOUT(screen->remoteCheckStatus()->text(),
                                  QStringLiteral("Connected: 2 chat models (1 embedding model left out). "
                                                 "Choose the model to chat with."),
                                  20000);
        // The embedding model is not offered for chat.
        QCOMPARE(screen->remoteModelPicker()->count(), 2);
        m_journey->snap("models-listed");
        screen->remoteModelPicker()->setCurrentIndex(screen->remoteModelPicker()->findText(QStringLiteral("kavo-test-large")));
        QCOMPARE(screen->remoteModelPicker()->currentText(), QStringLiteral("kavo-test-large"));
        JourneyHarness::click(screen->primaryButton());
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("SetupDoneScreen"), 30000);
        JOURNEY_STEP(*m_journey, "setup-done");
    }

    void replyComesFromThePickedModelWithTheKey()
    {
        JOURNEY_DO(m_journey->finishSetup());
        JOURNEY_DO(m_journey->takeWelcomeTour());
        JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Plan my garden")));
        const QJsonObject last = m_journey->modelServer().requests().last().toObject();
        QCOMPARE(last.value("body").toObject().value("model").toString(), QStringLiteral("kavo-test-large"));
        QCOMPARE(last.value("authorization").toString(), QStringLiteral("Bearer ") + QString::fromLatin1(kKey));
        QTRY_COMPARE_WITH_TIMEOUT(m_journey->mainWindow()->windowTitle(), QStringLiteral("Kavo \u2014 kavo-test-large"), 10000);
        JOURNEY_STEP(*m_journey, "reply-rendered");
    }

    void aRefusedKeyIsNamed()
    {
        // The server no longer takes the key the user saved.
        m_journey->modelServer().setScript(remoteScript("sk-another-key"));
        JOURNEY_DO(JourneyHarness::send(QStringLiteral("Plan my week")));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::showing(QStringLiteral("refused the API key (HTTP 401)"),
                                                         m_journey->mainWindow()),
                                 20000);
        QTRY_VERIFY(m_journey->bubbleTexts().contains(QStringLiteral("Plan my week")));
        JOURNEY_STEP(*m_journey, "key-refused");
    }

    void cleanup() { m_journey->recoverIfFailed(); }
    void cleanupTestCase() { m_journey.reset(); }

private:
    static constexpr const char* kKey = "sk-journey-remote-key";

    static QJsonObject remoteScript(const char* key)
    {
        return QJsonObject{{"require_key", QString::fromLatin1(key)},
                           {"models", QJsonArray{"kavo-test-chat", "kavo-test-large", "kavo-test-embed"}}};
    }

    PrivateKeyring m_keyring;
    std::unique_ptr<JourneyHarness> m_journey;
};

KAVO_JOURNEY_TEST(TestJourneyConnectRemoteAPI)
#include "TestJourneyConnectRemoteAPI.moc"
