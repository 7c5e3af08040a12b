#include "app/AppState.h"
#include "app/BootProgressModel.h"
#include "app/BootWindowController.h"
#include "app/PythonBackend.h"
#include "design/MotionAnimation.h"
#include "kanban/KanbanPanelOverlay.h"
#include "kanban/KanbanViewModel.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "settings/EULAAcceptance.h"
#include "settings/EULAAcceptanceView.h"
#include "setup/SetupWizardView.h"
#include "support/AccessibilityEar.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/ContentView.h"
#include "window/RootView.h"

#include <QAccessible>
#include <QCheckBox>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(RootView::Screen)

namespace {

// Whether a screen reader walking the window's elements from the top reaches `object`.
bool reachedFromTheWindow(QWidget* window, const QObject* object)
{
    QList<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(window)};
    while (!pending.isEmpty()) {
        QAccessibleInterface* element = pending.takeLast();
        if (!element)
            continue;
        if (element->object() == object)
            return true;
        for (int index = 0; index < element->childCount(); ++index)
            pending << element->child(index);
    }
    return false;
}

QString kavoHome()
{
    return QDir::homePath() + QStringLiteral("/.kavo");
}

// The acceptance record: "" writes none, "defaults:<v>" only the user default, "damaged" a file
// that is not JSON, else the file with that version.
void seedAgreement(const QString& record)
{
    if (record.isEmpty())
        return;
    if (record == QLatin1String("damaged")) {
        writeTestFile(EULAAcceptance::acceptanceFileURL(), "{\"version\": \"0.9.3\"");
        return;
    }
    if (record.startsWith(QLatin1String("defaults:")))
        UserDefaults::standard().setValue(QString::fromLatin1(EULAAcceptance::kDefaultsKey), record.mid(9));
    else
        EULAAcceptance::recordAcceptance(record);
}

// "complete": the wizard-done marker; "partial": a private Python only; "needed": nothing.
void seedSetup(const QString& setup)
{
    QDir().mkpath(kavoHome());
    if (setup == QLatin1String("complete"))
        writeTestFile(kavoHome() + "/.setup_wizard_done", {});
    if (setup == QLatin1String("partial")) {
        QDir().mkpath(kavoHome() + "/venv/bin");
        writeTestFile(kavoHome() + "/venv/bin/python3", "#!/bin/sh\n");
        writeTestFile(kavoHome() + "/.setup_progress.json", "{\"step\": 3}");
    }
}

// One root over a supervisor that a test process never starts (it stays idle).
struct RootHarness
{
    PythonBackend backend;
    AppState appState;
    BootProgressModel boot{{}, {}, false};
    RootView root{&backend, &appState, nullptr, &boot};

    RootHarness()
    {
        root.resize(900, 800);
    }
};

} // namespace

class TestRootView : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        BootWindowController::shared().resetForTesting();
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
        QDir(kavoHome()).removeRecursively();
        ReduceMotion::shared().setOverride(false);
    }

    void cleanup()
    {
        ReduceMotion::shared().setOverride(std::nullopt);
    }

    void gatesOverSeededFiles_data()
    {
        QTest::addColumn<QString>("agreement");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<RootView::Screen>("screen");
        QTest::addColumn<bool>("asks");

        using S = RootView::Screen;
        QTest::newRow("nothing recorded") << "" << "complete" << S::agreement << false;
        QTest::newRow("0.9.2 accepted") << "0.9.2" << "complete" << S::agreement << false;
        QTest::newRow("0.9.4 accepted") << "0.9.4" << "complete" << S::agreement << false;
        QTest::newRow("damaged record") << "damaged" << "complete" << S::agreement << false;
        QTest::newRow("not accepted, partial setup: no question") << "" << "partial" << S::agreement << false;
        QTest::newRow("accepted, setup complete") << "0.9.3" << "complete" << S::mainContent << false;
        QTest::newRow("accepted in user defaults only") << "defaults:0.9.3" << "complete" << S::mainContent << false;
        QTest::newRow("accepted, fresh setup") << "0.9.3" << "needed" << S::setupWizard << false;
        QTest::newRow("accepted, partial setup") << "0.9.3" << "partial" << S::setupWizard << true;
    }

    void gatesOverSeededFiles()
    {
        QFETCH(QString, agreement);
        QFETCH(QString, setup);
        QFETCH(RootView::Screen, screen);
        QFETCH(bool, asks);
        seedSetup(setup);
        seedAgreement(agreement);

        RootHarness harness;
        harness.root.appear();
        QCOMPARE(harness.root.screen(), screen);
        QCOMPARE(harness.root.isResumeAlertShown(), asks);
        QCOMPARE(harness.root.agreementView() != nullptr, screen == RootView::Screen::agreement);
        QCOMPARE(harness.root.setupWizard() != nullptr, screen == RootView::Screen::setupWizard);
        QCOMPARE(harness.root.contentView() != nullptr, screen == RootView::Screen::mainContent);
        if (harness.root.setupWizard())
            QVERIFY2(!harness.root.setupWizard()->resume(), "the wizard starts afresh until the user answers");
        if (asks) {
            QMessageBox* alert = harness.root.resumeAlert();
            QCOMPARE(alert->text(), QStringLiteral("Continue setup?"));
            QCOMPARE(alert->informativeText(),
                     QStringLiteral("Kavo's setup was not completed. Would you like to continue from where you left "
                                    "off, start over, or skip setup and configure manually?"));
            QCOMPARE(harness.root.resumeAlertButton(RootView::ResumeAnswer::continueSetup)->text(), QStringLiteral("Continue Setup"));
            QCOMPARE(harness.root.resumeAlertButton(RootView::ResumeAnswer::startOver)->text(), QStringLiteral("Start Over"));
            QCOMPARE(harness.root.resumeAlertButton(RootView::ResumeAnswer::skipSetup)->text(), QStringLiteral("Skip Setup"));
            QCOMPARE(alert->defaultButton(), harness.root.resumeAlertButton(RootView::ResumeAnswer::continueSetup));
        }
        QVERIFY2(harness.backend.state().isIdle(), "a test process never starts the backend");
    }

    void acceptingRecordsTheAgreementThenOpensTheWizardThenTheMainContent()
    {
        seedSetup("partial"); // left half done, but accepted only now: no question this run
        RootHarness harness;
        harness.root.show();
        harness.root.appear();
        EULAAcceptanceView* agreement = harness.root.agreementView();
        QVERIFY(agreement);
        QVERIFY(!agreement->loadFailed());
        QVERIFY(agreement->agreementText().contains(QLatin1String("License")));
        QVERIFY2(!agreement->acceptButton()->isEnabled(), "the checkbox starts unticked");
        QTest::keyClick(agreement, Qt::Key_Return);
        QCOMPARE(harness.root.screen(), RootView::Screen::agreement);

        agreement->agreeBox()->setChecked(true);
        QVERIFY(agreement->acceptButton()->isEnabled());
        QSignalSpy screens(&harness.root, &RootView::screenChanged);
        QTest::keyClick(agreement, Qt::Key_Return); // the default action, now that it is enabled

        QFile record(EULAAcceptance::acceptanceFileURL());
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QJsonObject stored = jsonObject(record.readAll());
        QCOMPARE(stored.value("version").toString(), QStringLiteral("0.9.3"));
        QVERIFY(QDateTime::fromString(stored.value("accepted_at").toString(), Qt::ISODate).isValid());
        QCOMPARE(UserDefaults::standard().stringValue("kavo_eula_accepted_version_v1"), QStringLiteral("0.9.3"));

        QCOMPARE(harness.root.screen(), RootView::Screen::setupWizard);
        QVERIFY(!harness.root.isResumeAlertShown());
        QVERIFY(!harness.root.setupWizard()->resume());
        // The wizard's Quit takes the window's way out.
        int quits = 0;
        harness.root.setQuitHandler([&quits] { ++quits; });
        QVERIFY(harness.root.setupWizard()->quitHandler());
        harness.root.setupWizard()->quitHandler()();
        QCOMPARE(quits, 1);
        harness.root.setupWizard()->completeSetup(); // what the done screen does once the backend accepted
        QCOMPARE(harness.root.screen(), RootView::Screen::mainContent);
        QVERIFY(harness.root.contentView());
        QCOMPARE(screens.count(), 2);
    }

    // Accepted by the keys: the wizard's first stop takes them, set before its screen shows, and
    // a screen reader hears it once.
    void theWizardsFirstStopIsHeardAfterTheAgreement()
    {
        RootHarness harness;
        harness.root.show();
        harness.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&harness.root));
        harness.root.appear();
        EULAAcceptanceView* agreement = harness.root.agreementView();
        QVERIFY(agreement);
        agreement->agreeBox()->setChecked(true);
        agreement->acceptButton()->setFocus(Qt::TabFocusReason);
        AccessibilityEar ear;
        QTest::keyClick(agreement->acceptButton(), Qt::Key_Space);
        QCOMPARE(harness.root.screen(), RootView::Screen::setupWizard);
        const auto heardFirstStop = [&ear] {
            QStringList names;
            for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::Focus))
                names << heard.name;
            return names;
        };
        QTRY_COMPARE(heardFirstStop(), QStringList{QStringLiteral("Use Recommended Settings")});
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("UseRecommendedSettings"));
    }

    void declineQuitsWithoutRecording()
    {
        RootHarness harness;
        int quits = 0;
        harness.root.setQuitHandler([&quits] { ++quits; });
        harness.root.appear();
        QTest::keyClick(harness.root.agreementView(), Qt::Key_Escape);
        QTest::mouseClick(harness.root.agreementView()->declineButton(), Qt::LeftButton);
        QCOMPARE(quits, 2);
        QVERIFY(!QFile::exists(EULAAcceptance::acceptanceFileURL()));
        QVERIFY(!UserDefaults::standard().contains("kavo_eula_accepted_version_v1"));
    }

    void missingAgreementDocumentCannotBeAccepted()
    {
        EULAAcceptanceView view([] { QFAIL("nothing may be accepted"); }, [] {});
        QTemporaryDir empty;
        view.setDocumentFolder(empty.path());
        view.loadAgreement();
        QVERIFY(view.loadFailed());
        QVERIFY(!view.agreeBox()->isEnabled());
        view.agreeBox()->setChecked(true);
        QVERIFY(!view.acceptButton()->isEnabled());
        view.accept();
        QVERIFY(!QFile::exists(EULAAcceptance::acceptanceFileURL()));
    }

    void resumeAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<RootView::Screen>("screen");
        QTest::addColumn<bool>("resume");
        QTest::addColumn<bool>("environmentsKept");
        QTest::newRow("Continue Setup") << int(RootView::ResumeAnswer::continueSetup) << RootView::Screen::setupWizard << true << true;
        QTest::newRow("Start Over") << int(RootView::ResumeAnswer::startOver) << RootView::Screen::setupWizard << false << false;
        QTest::newRow("Skip Setup") << int(RootView::ResumeAnswer::skipSetup) << RootView::Screen::mainContent << false << true;
    }

    void resumeAnswers()
    {
        QFETCH(int, answer);
        QFETCH(RootView::Screen, screen);
        QFETCH(bool, resume);
        QFETCH(bool, environmentsKept);
        seedSetup("partial");
        seedAgreement("0.9.3");
        {
            RootHarness harness;
            harness.root.show();
            harness.root.appear();
            QPointer<SetupWizardView> first = harness.root.setupWizard();
            QVERIFY(first && harness.root.isResumeAlertShown());
            QTest::mouseClick(harness.root.resumeAlertButton(RootView::ResumeAnswer(answer)), Qt::LeftButton);
            QVERIFY(!harness.root.isResumeAlertShown());
            QCOMPARE(harness.root.screen(), screen);
            QCOMPARE(harness.root.resumeSetup(), resume);
            if (screen == RootView::Screen::setupWizard) {
                QCOMPARE(harness.root.setupWizard()->resume(), resume);
                // Continuing replaces the wizard with a new one in resume mode; starting over keeps it.
                QCOMPARE(harness.root.setupWizard() == first.data(), !resume);
                QTRY_COMPARE(first.isNull(), resume);
            }
            QCOMPARE(QFile::exists(kavoHome() + "/venv/bin/python3"), environmentsKept);
            QCOMPARE(QFile::exists(kavoHome() + "/.setup_progress.json"), environmentsKept);
        }
        // Nothing records a finished setup: the next launch asks again while it stays partial.
        RootHarness relaunch;
        relaunch.root.appear();
        QCOMPARE(relaunch.root.isResumeAlertShown(), environmentsKept);
        QCOMPARE(relaunch.root.setupState(),
                 environmentsKept ? SetupNeededCheck::SetupState::partial : SetupNeededCheck::SetupState::needed);
    }

    void mainContentFindsTheRootsObjects()
    {
        seedFinishedOnboarding();
        RootHarness harness;
        harness.root.appear();
        QVERIFY(harness.root.contentView());
        QCOMPARE(RootView::environmentKanbanViewModel(harness.root.contentView()), harness.root.kanbanViewModel());
        QCOMPARE(RootView::environmentSubagentTracker(harness.root.contentView()), harness.root.subagentTracker());
        QVERIFY(!RootView::environmentKanbanViewModel(nullptr));
    }

    void kanbanOverlayFollowsThePresentedFlag_data()
    {
        QTest::addColumn<QString>("motion");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("spring");
        QTest::newRow("standard") << "standard" << false << true;
        QTest::newRow("vivid") << "vivid" << false << true;
        QTest::newRow("unrecognised") << "jumpy" << false << true;
        QTest::newRow("calm") << "calm" << false << false;
        QTest::newRow("reduce motion") << "standard" << true << false;
    }

    void kanbanOverlayFollowsThePresentedFlag()
    {
        QFETCH(QString, motion);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, spring);
        seedFinishedOnboarding();
        UserDefaults::standard().setValue("kavo_motion_preference", motion);
        ReduceMotion::shared().setOverride(reduceMotion);
        RootHarness harness;
        harness.root.show();
        harness.root.appear();
        QVERIFY(!harness.root.kanbanOverlay());

        harness.appState.setKanbanPresented(true);
        QPointer<KanbanPanelOverlay> overlay = harness.root.kanbanOverlay();
        QVERIFY(overlay);
        QCOMPARE(overlay->viewModel(), harness.root.kanbanViewModel());
        QCOMPARE(overlay->geometry(), harness.root.contentView()->parentWidget()->rect());
        const MotionAnimation expected = spring ? MotionAnimation::spring(0.22, 0.8) : MotionAnimation::linear(0.08);
        QCOMPARE(harness.root.lastKanbanTransition(), std::optional(expected));
        harness.appState.selectedThreadID = QStringLiteral(" thread-3 ");
        QCOMPARE(overlay->threadID(), std::optional<QString>(QStringLiteral("thread-3")));

        QTest::keyClick(overlay, Qt::Key_Escape); // the overlay closes itself through the flag
        QVERIFY(!harness.appState.kanbanPresented());
        QVERIFY(!harness.root.kanbanOverlay());
        QTRY_VERIFY(overlay.isNull());
    }

    // The board gives the keys to one of its controls as it opens, and Escape gives them back to
    // the control that had them, so what the user types next lands there instead of nowhere.
    void escapeFromTheBoardGivesTheKeysBack()
    {
        seedFinishedOnboarding();
        RootHarness harness;
        harness.boot.finish(); // the window shows once the start is over
        harness.root.appear();
        harness.root.show();
        harness.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&harness.root));
        // A control of the window under the board, where the keys are when it comes up.
        auto* before = new QPushButton(QStringLiteral("Under the board"), harness.root.contentView());
        before->show();
        before->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(before->hasFocus());

        harness.appState.setKanbanPresented(true);
        QPointer<KanbanPanelOverlay> overlay = harness.root.kanbanOverlay();
        QVERIFY(overlay);
        // The keys go to a control of the board a screen reader names, not to the layer itself.
        QTRY_VERIFY(QApplication::focusWidget() != overlay && overlay->isAncestorOf(QApplication::focusWidget()));
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        QVERIFY(heard && !heard->text(QAccessible::Name).trimmed().isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!harness.appState.kanbanPresented());
        QCOMPARE(QApplication::focusWidget(), before);
        QTRY_VERIFY(overlay.isNull());
        QCOMPARE(QApplication::focusWidget(), before);
    }

    // What the board lies over is out of a screen reader's reach while it is up, and back, with
    // the keys heard where they return, once it goes.
    void whatTheBoardCoversIsOutOfAReadersReach()
    {
        seedFinishedOnboarding();
        RootHarness harness;
        harness.boot.finish();
        harness.root.appear();
        harness.root.show();
        harness.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&harness.root));
        AccessibilityEar ear;
        auto* before = new QPushButton(QStringLiteral("Under the board"), harness.root.contentView());
        before->show();
        before->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(before->hasFocus());
        QVERIFY(reachedFromTheWindow(&harness.root, before));

        harness.appState.setKanbanPresented(true);
        QPointer<KanbanPanelOverlay> overlay = harness.root.kanbanOverlay();
        QVERIFY(overlay);
        QVERIFY(reachedFromTheWindow(&harness.root, overlay->backButton()));
        QVERIFY(!reachedFromTheWindow(&harness.root, harness.root.contentView()));
        QVERIFY(!reachedFromTheWindow(&harness.root, before));

        ear.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), before);
        QVERIFY(reachedFromTheWindow(&harness.root, before));
        QTRY_VERIFY(!ear.ofType(QAccessible::Focus).isEmpty());
        QCOMPARE(ear.ofType(QAccessible::Focus).last().object.data(), before);
        QTRY_VERIFY(overlay.isNull());
        QVERIFY(reachedFromTheWindow(&harness.root, before));
    }

    void agreementScreenRenders_data() { addAppearanceRows(); }
    void agreementScreenRenders()
    {
        const RowAppearance appearance;
        const bool dark = appearance.look() == KavoAppearance::Dark;
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, KavoSystemColors::windowBackground(appearance.look()));
        palette.setColor(QPalette::Base, KavoSystemColors::controlBackground(appearance.look()));
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, KavoSystemColors::primaryLabel(appearance.look()));
        palette.setColor(QPalette::PlaceholderText, KavoSystemColors::secondaryLabel(appearance.look()));
        palette.setColor(QPalette::Button, dark ? QColor(60, 60, 64) : QColor(246, 246, 246));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new EULAAcceptanceView([] {}, [] {}, &window);
        layout->addWidget(view);
        window.resize(720, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!view->loadFailed());
        view->agreeBox()->setChecked(true);
        QVERIFY(window.grab().save(shotPath("root-agreement-" + appearance.suffix())));

        QTemporaryDir empty;
        view->setDocumentFolder(empty.path());
        view->loadAgreement();
        QVERIFY(window.grab().save(shotPath("root-agreement-missing-" + appearance.suffix())));
    }
};

KAVO_TEST(TestRootView)
#include "TestRootView.moc"
