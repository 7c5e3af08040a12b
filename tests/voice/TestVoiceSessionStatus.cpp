#include "app/BackendTestHttp.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "voice/VoiceSessionStatus.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<bool>)

// The voice session status the main window reads when the backend is ready, against the stand-in.
class TestVoiceSessionStatus : public QObject
{
    Q_OBJECT
private slots:
    void flagValues_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<std::optional<bool>>("flag");
        QTest::newRow("true") << QJsonValue(true) << std::optional<bool>(true);
        QTest::newRow("false") << QJsonValue(false) << std::optional<bool>(false);
        QTest::newRow("one") << QJsonValue(1) << std::optional<bool>(true);
        QTest::newRow("zero") << QJsonValue(0.0) << std::optional<bool>(false);
        QTest::newRow("text") << QJsonValue(QStringLiteral("true")) << std::optional<bool>();
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << std::optional<bool>();
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << std::optional<bool>();
        QTest::newRow("array") << QJsonValue(QJsonArray{true}) << std::optional<bool>();
    }

    void flagValues()
    {
        QFETCH(QJsonValue, value);
        QFETCH(std::optional<bool>, flag);
        QCOMPARE(VoiceSessionStatus::flagValue(value), flag);
    }

    void theStoredModeFollowsTheStatus()
    {
        StandinBackend backend;
        QVERIFY(backend.start());
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        const BackendConnection connection{&endpoint, backend.baseUrl()};
        const VoiceSessionStatus status;
        const QString key = QString::fromLatin1(VoiceSessionStatus::conversationModeKey);
        UserDefaults::standard().remove(key);
        CancelToken token;
        // The pane is on unless the user turned it off.
        QCOMPARE(QCoro::waitFor(status.fetchConversationPaneEnabled(token, connection)), std::optional<bool>(true));
        QCoro::waitFor(status.refresh(token, connection));
        QCOMPARE(UserDefaults::standard().boolValue(key, false), true);

        QUrl preferences = backend.baseUrl();
        preferences.setPath(QStringLiteral("/preferences"));
        QCOMPARE(BackendTestSupport::request("POST", preferences, backend.token(),
                                             R"({"voice_conversation_mode_enabled": false})")
                     .status,
                 200);
        QCoro::waitFor(status.refresh(token, connection));
        QCOMPARE(UserDefaults::standard().boolValue(key, true), false);

        // A refused request leaves the stored mode as it is.
        StaticBackendEndpoint refused(backend.baseUrl(), QStringLiteral("wrong-token"));
        const BackendConnection wrong{&refused, backend.baseUrl()};
        QCOMPARE(QCoro::waitFor(status.fetchConversationPaneEnabled(token, wrong)), std::optional<bool>());
        UserDefaults::standard().setValue(key, true);
        QCoro::waitFor(status.refresh(token, wrong));
        QCOMPARE(UserDefaults::standard().boolValue(key, false), true);
        UserDefaults::standard().remove(key);
    }
};

KAVO_TEST(TestVoiceSessionStatus)
#include "TestVoiceSessionStatus.moc"
