#include "chat/bubbles/SymbolPulseView.h"
#include "design/ColorAlpha.h"
#include "design/ThemeLookup.h"
#include "support/TestRegistry.h"
#include "voice/VoiceSessionControlling.h"
#include "window/VoiceConversationSidebar.h"

#include <QKeySequence>
#include <QLabel>
#include <QTest>

namespace {

// A voice session whose state the test sets.
class ScriptedVoiceSession : public VoiceSessionControlling
{
    Q_OBJECT
public:
    VoiceSessionState sessionState() const override { return m_state; }
    void setState(VoiceSessionState state)
    {
        m_state = state;
        emit sessionStateChanged();
    }

private:
    VoiceSessionState m_state = VoiceSessionState::idle;
};

} // namespace

Q_DECLARE_METATYPE(VoiceSessionState)

class TestVoiceNavigatorColumn : public QObject
{
    Q_OBJECT
private slots:
    void stateShowsItsNameAndDot_data()
    {
        QTest::addColumn<VoiceSessionState>("state");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("live");
        QTest::newRow("idle") << VoiceSessionState::idle << "Idle" << false;
        QTest::newRow("connecting") << VoiceSessionState::connecting << "Connecting" << true;
        QTest::newRow("listening") << VoiceSessionState::listening << "Listening" << true;
        QTest::newRow("thinking") << VoiceSessionState::thinking << "Thinking" << true;
        QTest::newRow("speaking") << VoiceSessionState::speaking << "Speaking" << true;
        QTest::newRow("interrupted") << VoiceSessionState::interrupted << "Interrupted" << false;
        QTest::newRow("degraded") << VoiceSessionState::degraded << "Degraded" << false;
        QTest::newRow("error") << VoiceSessionState::error << "Error" << false;
    }
    void stateShowsItsNameAndDot()
    {
        QFETCH(VoiceSessionState, state);
        QFETCH(QString, name);
        QFETCH(bool, live);
        ScriptedVoiceSession session;
        SidebarVoiceNavigatorColumn column(&session, QStringLiteral("Cascade"));
        QCOMPARE(column.minimumWidth(), 200);
        session.setState(state);
        VoiceConversationSidebar* sidebar = column.sidebar();
        QCOMPARE(sidebar->stateText(), QStringLiteral("State: ") + name);
        QCOMPARE(sidebar->stateDot()->symbol(), QStringLiteral("circle.fill"));
        QCOMPARE(sidebar->stateDot()->isPulsing(), live);
        const QColor grey = withAlpha(ThemeLookup::currentTheme().ink.secondary, 0.4);
        QCOMPARE(sidebar->stateDot()->color() == grey, !live);
    }

    // The badge's fill (a sheet) is set once the panel shows, not while its mode's column waits
    // hidden; the badge measures the same either way.
    void badgeTakesItsFillWhenShown()
    {
        ScriptedVoiceSession session;
        SidebarVoiceNavigatorColumn shown(&session, QStringLiteral("Cascade"));
        SidebarVoiceNavigatorColumn measured(&session, QStringLiteral("Cascade"));
        const auto badge = [](const SidebarVoiceNavigatorColumn& column) {
            for (QLabel* label : column.findChildren<QLabel*>())
                if (label->text() == QStringLiteral("Beta"))
                    return label;
            return static_cast<QLabel*>(nullptr);
        };
        QVERIFY(badge(shown) && badge(measured));
        QVERIFY(badge(shown)->styleSheet().isEmpty());
        const QSize hidden = badge(shown)->sizeHint();

        shown.show();
        QVERIFY(badge(shown)->styleSheet().contains(QStringLiteral("background-color")));
        QCOMPARE(badge(shown)->sizeHint(), hidden);
        measured.sizeHint();
        QVERIFY(badge(measured)->styleSheet().isEmpty());
        QCOMPARE(badge(measured)->sizeHint(), hidden);
    }

    void helpTextsNameTheEngineAndTheInterruptShortcut()
    {
        const QString interrupt = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I).toString(QKeySequence::NativeText);
        QCOMPARE(VoiceConversationSidebar::helpText(),
                 QStringLiteral("Continuous Voice Conversation for live turns. Interrupt with %1 — or enable automatic "
                                "interrupt in Audio settings.")
                     .arg(interrupt));
        QCOMPARE(VoiceConversationSidebar::engineText(QStringLiteral("Cascade")),
                 QStringLiteral("Engine: Cascade. Use Start Session to open the microphone. Interrupt (%1) cuts the "
                                "agent off; Panic Stop is an immediate hard stop.")
                     .arg(interrupt));
    }

    void panelFollowsTheSessionWhileShown()
    {
        ScriptedVoiceSession session;
        SidebarVoiceNavigatorColumn column(&session, QStringLiteral("Cascade"));
        column.resize(260, 320);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QCOMPARE(column.sidebar()->stateText(), QStringLiteral("State: Idle"));
        session.setState(VoiceSessionState::listening);
        QCOMPARE(column.sidebar()->stateText(), QStringLiteral("State: Listening"));
        QVERIFY(column.sidebar()->stateDot()->isPulsing());
        const QList<QLabel*> labels = column.findChildren<QLabel*>();
        QStringList texts;
        for (QLabel* label : labels)
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Voice Conversation")));
        QVERIFY(texts.contains(QStringLiteral("Beta")));
        if (qEnvironmentVariableIsSet("KAVO_SHOT_DIR"))
            column.grab().save(qEnvironmentVariable("KAVO_SHOT_DIR") + QStringLiteral("/voice-column.png"));
    }
};

KAVO_TEST(TestVoiceNavigatorColumn)
#include "TestVoiceNavigatorColumn.moc"
