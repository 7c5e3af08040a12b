#include "journeys/JourneyHarness.h"

#include "settings/LLMsEnginePanels.h"
#include "settings/LLMsPrefsPane.h"
#include "settings/SegmentedPicker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

// A new user who sets the model up later: the first message is answered by the stand-in's own
// sentence saying that nothing is connected and where to connect it. Then the user connects the
// OpenAI-compatible server running on this computer in Settings → Models → External API, checks
// it, and the next message streams from its chat model, which the window names at once.
class TestJourneyLocalServerLater : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyLocalServerLater"));
        QString error;
        QVERIFY2(m_journey->start(&error, false), qPrintable(error));
    }

    void nothingConnectedIsToldPlainly()
    {
        JOURNEY_DO(m_journey->acceptAgreement());
        JOURNEY_DO(m_journey->openEngineChoice());
        JourneyHarness::click(JourneyHarness::showing(QStringLiteral("Set up later"), JourneyHarness::find("Screen3LLMChoice")));
        JourneyHarness::click(JourneyHarness::find("LLMPrimary"));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("SetupDoneScreen"), 30000);
        JOURNEY_DO(m_journey->finishSetup());
        JOURNEY_DO(m_journey->takeWelcomeTour());
        // The chat says so where the user would type, and where to go.
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::showing(QStringLiteral("No AI model configured"), m_journey->mainWindow()),
                                 20000);
        QVERIFY(JourneyHarness::showing(QStringLiteral("Settings \u2192 Models"), m_journey->mainWindow()));
        QCOMPARE(m_journey->mainWindow()->windowTitle(), QStringLiteral("Kavo"));
        QVERIFY(m_journey->modelServer().requests().isEmpty());
        JOURNEY_STEP(*m_journey, "nothing-connected");
    }

    void connectTheLocalServerInSettings()
    {
        // The chat's own way there.
        QAbstractButton* open = nullptr;
        QTRY_VERIFY((open = JourneyHarness::button(QStringLiteral("Open LLM Settings"), m_journey->mainWindow())));
        JourneyHarness::click(open);
        LLMsPrefsPane* pane = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pane = firstVisible<LLMsPrefsPane>()) != nullptr, 10000);
        QAbstractButton* external = pane->enginePicker()->button(QStringLiteral("external"));
        QVERIFY(external);
        JourneyHarness::click(external);
        LLMsExternalAPIPanel* panel = pane->externalPanel();
        QTRY_VERIFY(panel->isVisible() && panel->addressField()->isEnabled());
        // As a user types it: the address, then the switch; the typed text stays.
        JourneyHarness::click(panel->addressField());
        panel->addressField()->selectAll();
        JOURNEY_DO(JourneyHarness::type(panel->addressField(), m_journey->modelServer().baseUrl()));
        QCheckBox* on = panel->externalSwitch();
        QTest::mouseClick(on, Qt::LeftButton, {}, QPoint(on->height() / 2, on->height() / 2)); // its box
        QTRY_VERIFY(panel->externalSwitch()->isChecked());
        QCOMPARE(panel->addressField()->text(), m_journey->modelServer().baseUrl());
        QTRY_VERIFY(panel->checkButton()->isEnabled());
        JourneyHarness::click(panel->checkButton());
        // The server lists one chat model besides an embedding model: that one is taken.
        QTRY_COMPARE_WITH_TIMEOUT(panel->checkResult()->text(),
                                  QStringLiteral("Connected: 1 chat model (1 embedding model left out)"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(panel->modelPicker()->currentText(), QStringLiteral("kavo-test-chat"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_journey->mainWindow()->windowTitle(), QStringLiteral("Kavo \u2014 kavo-test-chat"), 10000);
        m_journey->snap("models-pane-connected");
        pane->window()->close();
        QTRY_VERIFY(!pane->isVisible());
        // Back in the chat, the cover that said nothing was connected is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!JourneyHarness::find("NoModelConfiguredOverlay"), 10000);
        JOURNEY_STEP(*m_journey, "settings-closed");
    }

    void theNextMessageStreamsFromTheServer()
    {
        JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Plan my week")));
        const QJsonObject last = m_journey->modelServer().requests().last().toObject();
        QCOMPARE(last.value("body").toObject().value("model").toString(), QStringLiteral("kavo-test-chat"));
        // No key was set, so none goes out.
        QCOMPARE(last.value("authorization").toString(), QString());
        JOURNEY_STEP(*m_journey, "reply-rendered");
    }

    void cleanup() { m_journey->recoverIfFailed(); }
    void cleanupTestCase() { m_journey.reset(); }

private:
    template<typename T>
    static T* firstVisible()
    {
        const QList<T*> found = JourneyHarness::visible<T>();
        return found.isEmpty() ? nullptr : found.first();
    }

    std::unique_ptr<JourneyHarness> m_journey;
};

KAVO_JOURNEY_TEST(TestJourneyLocalServerLater)
#include "TestJourneyLocalServerLater.moc"
