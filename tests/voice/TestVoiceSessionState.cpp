#include "chat/engine/VoiceSessionState.h"
#include "support/TestRegistry.h"

#include <QSet>
#include <QTest>

// The session states' raw values.
class TestVoiceSessionState : public QObject
{
    Q_OBJECT

private slots:
    void rawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("index");
        QTest::newRow("idle") << "idle" << 0;
        QTest::newRow("interrupted") << "interrupted" << 5;
        QTest::newRow("error") << "error" << 7;
        QTest::newRow("other capitals") << "Listening" << -1;
        QTest::newRow("shortened") << "interrupt" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void rawValues()
    {
        QFETCH(QString, raw);
        QFETCH(int, index);
        const std::optional<VoiceSessionState> state = voiceSessionStateFromRawValue(raw);
        QCOMPARE(state.has_value(), index >= 0);
        if (state)
            QCOMPARE(int(*state), index);
    }

    void everyCaseRoundTrips()
    {
        QSet<VoiceSessionState> seen;
        for (VoiceSessionState state : kAllVoiceSessionStates) {
            QCOMPARE(voiceSessionStateFromRawValue(voiceSessionStateRawValue(state)), std::optional(state));
            seen.insert(state);
        }
        QCOMPARE(seen.size(), 8);
    }
};

KAVO_TEST(TestVoiceSessionState)
#include "TestVoiceSessionState.moc"
