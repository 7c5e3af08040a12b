#pragma once

#include "journeys/JourneyHarness.h"

#include <QMainWindow>
#include <QTest>

#include <memory>

// A new user's first launch on one wizard path: agreement, wizard, welcome tour, main window and
// the first message, whose reply streams in from the scripted model server and renders.
class FirstLaunchJourney : public QObject
{
    Q_OBJECT
public:
    FirstLaunchJourney(const char* journey, FirstLaunchPath path)
        : m_name(QString::fromLatin1(journey))
        , m_path(path)
    {
    }

private slots:
    void initTestCase()
    {
        m_journey = std::make_unique<JourneyHarness>(m_name);
        QString error;
        // On the Advanced path only the wizard's own field may lead the backend to the model server.
        QVERIFY2(m_journey->start(&error, m_path == FirstLaunchPath::recommended), qPrintable(error));
    }

    void agreementComesFirst()
    {
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("EULAAcceptanceView"), 20000);
        QVERIFY(!JourneyHarness::find("ContentView"));
        m_journey->snap("agreement");
        JOURNEY_DO(m_journey->acceptAgreement());
        JOURNEY_STEP(*m_journey, "wizard-welcome");
    }

    void wizardPath()
    {
        JOURNEY_DO(m_journey->runSetupWizard(m_path));
        JOURNEY_STEP(*m_journey, "setup-done");
    }

    void welcomeTourIsAboveTheMainWindow()
    {
        JOURNEY_DO(m_journey->finishSetup());
        QWidget* tour = JourneyHarness::find("OnboardingView");
        QMainWindow* window = m_journey->mainWindow();
        QVERIFY(tour && window);
        QVERIFY(tour->isModal());
        // The window manager stacks a window it has just mapped in a turn or two.
        static_cast<void>(QTest::qWaitFor([&] { return JourneyX11::isStackedAbove(tour, window); }, 10000));
        const bool stackedAbove = JourneyX11::isStackedAbove(tour, window);
        const quint32 transientFor = JourneyX11::transientFor(tour);
        m_journey->snap("welcome-tour");
        // Through the tour first, so the later steps find the main window free either way.
        JOURNEY_DO(m_journey->takeWelcomeTour());
        QVERIFY2(stackedAbove, "the welcome tour opened under the main window");
        QCOMPARE(transientFor, quint32(window->winId()));
        JOURNEY_STEP(*m_journey, "main-window");
    }

    void firstReplyStreamsInAndRenders()
    {
        m_journey->modelServer().setScript(QJsonObject{
            {"turns", QJsonArray{QJsonObject{{"match", "garden"},
                                             {"reply", "Here is a **short plan** for your garden.\n\n"
                                                       "1. Look at what is there\n2. Change one thing\n\n"
                                                       "```python\nprint(\"done\")\n```\n"},
                                             {"piece_size", 6},
                                             {"piece_delay", 0.08}}}}});
        JOURNEY_DO(JourneyHarness::send(QStringLiteral("Plan my garden")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_journey->bubbleTexts().isEmpty(), 10000);
        QCOMPARE(m_journey->bubbleTexts().first(), QStringLiteral("Plan my garden"));
        if (m_path == FirstLaunchPath::recommended) {
            // The recommended local engine is simulated beside the stand-in, which answers itself.
            QTRY_VERIFY_WITH_TIMEOUT(m_journey->bubbleTexts().size() == 2 && !m_journey->bubbleTexts().last().isEmpty(), 20000);
            QVERIFY2(!JourneyHarness::showing(QStringLiteral("could not be reached")), "the first message failed");
            // The stand-in's own sentence, which says so and where to connect a model.
            QTRY_VERIFY_WITH_TIMEOUT(m_journey->bubbleTexts().last().contains(QStringLiteral("Settings \u2192 Models \u2192 External API")),
                                     20000);
            QVERIFY(m_journey->modelServer().userMessages().isEmpty());
            // The window names the local engine's model.
            QTRY_VERIFY_WITH_TIMEOUT(m_journey->mainWindow()->windowTitle().startsWith(QStringLiteral("Kavo \u2014 ")), 10000);
            JOURNEY_STEP(*m_journey, "reply-rendered");
            return;
        }
        // The model server's reply shows in part before the whole of it has come.
        QTRY_VERIFY_WITH_TIMEOUT(m_journey->bubbleTexts().size() == 2 && m_journey->bubbleTexts().last().contains("short")
                                     && !m_journey->bubbleTexts().last().contains("print"),
                                 20000);
        m_journey->snap("reply-streaming");
        QTRY_VERIFY_WITH_TIMEOUT(m_journey->bubbleTexts().last().contains("print(\"done\")"), 20000);
        const QString reply = m_journey->bubbleTexts().last();
        QVERIFY2(reply.contains("Here is a short plan for your garden."), qPrintable(reply));
        QVERIFY2(reply.contains("Look at what is there") && !reply.contains("**") && !reply.contains("```"),
                 qPrintable(reply));
        // Only the wizard's field led the backend there (its connection check first), with the one
        // chat model the server lists.
        const QStringList asked = m_journey->modelServer().userMessages();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.last(), QStringLiteral("Plan my garden"));
        QCOMPARE(m_journey->modelServer().requests().last().toObject().value("body").toObject().value("model").toString(),
                 QStringLiteral("kavo-test-chat"));
        QTRY_COMPARE_WITH_TIMEOUT(m_journey->mainWindow()->windowTitle(), QStringLiteral("Kavo \u2014 kavo-test-chat"), 10000);
        JOURNEY_STEP(*m_journey, "reply-rendered");
    }

    void cleanup() { m_journey->recoverIfFailed(); }
    void cleanupTestCase() { m_journey.reset(); }

private:
    QString m_name;
    FirstLaunchPath m_path;
    std::unique_ptr<JourneyHarness> m_journey;
};
