#include "app/StaticBackendEndpoint.h"
#include "setup/ImportAgentModel.h"
#include "setup/LLMChoiceModel.h"
#include "setup/OptionalToolsModel.h"
#include "setup/SetupEnvironmentChecks.h"
#include "setup/SetupFailureScreen.h"
#include "setup/SetupSettingUpScreen.h"
#include "setup/SetupWizardView.h"
#include "support/AccessibilityEar.h"
#include "support/AccessibleControls.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

bool settledScreen(SetupWizardView& wizard)
{
    QCoreApplication::processEvents(); // rows built just now are shown on the next turn
    return QTest::qWaitFor([&wizard] { return wizard.currentScreen() && !wizard.currentScreen()->graphicsEffect(); }, 5000);
}

// What a screen reader meets wrongly on the wizard's screen as it shows now.
QStringList wizardFaults(SetupWizardView& wizard, const QString& screen)
{
    QStringList faults;
    for (const QString& fault : AccessibleControls::unnamedActionable(&wizard) + AccessibleControls::wrongRoles(&wizard)
                                     + AccessibleControls::namedByDevelopersWords(&wizard)
                                     + AccessibleControls::describedByTheirName(&wizard))
        faults << screen + QStringLiteral(": ") + fault;
    return faults;
}

// The element named `name` on the current screen, with the role and checked state it is heard with.
QString heardChoice(SetupWizardView& wizard, const QString& name)
{
    QString heard;
    AccessibleControls::forEachShown(&wizard, [&](QAccessibleInterface* element) {
        if (element->text(QAccessible::Name) == name && element->state().checkable)
            heard = AccessibleControls::describe(element) + (element->state().checked ? QStringLiteral(" checked") : QString());
    });
    return heard;
}

// A screen of step 1 shown as a window of its own, at the wizard's size.
bool shownAlone(QWidget& screen)
{
    screen.resize(760, 860);
    screen.show();
    return QTest::qWaitForWindowExposed(&screen);
}

} // namespace

// The setup wizard's screens as a screen reader walks them: every control named, and described
// only by what its name does not say, each card heard as the check box or radio button it looks
// like, with its state.
class TestSetupScreensHeard : public QObject
{
    Q_OBJECT
private slots:
    void everyScreenIsNamedAndItsCardsHeardAsChoices()
    {
        AccessibilityEar ear;
        QDir().mkpath(QDir::homePath() + "/.kavo");
        StaticBackendEndpoint endpoint;
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* wizard = new SetupWizardView(&endpoint, false, [] {}, &window);
        column->addWidget(wizard);
        window.resize(760, 860);
        wizard->checks()->setMachineForTesting("x86_64", "linux");
        wizard->checks()->setAvailableBytesForTesting(std::optional<qint64>(1000));
        window.show();
        wizard->checks()->deliverNetworkUpdate(true);
        QVERIFY(settledScreen(*wizard));
        QStringList faults = wizardFaults(*wizard, QStringLiteral("welcome"));

        wizard->choosePath(SetupPath::advanced);
        endpoint.setReady(QUrl("http://127.0.0.1:9"), "t");
        QCOMPARE(wizard->step(), 2);
        auto* tools = qobject_cast<OptionalToolsModel*>(wizard->currentModel());
        QVERIFY(tools);
        QVERIFY(settledScreen(*wizard));
        faults += wizardFaults(*wizard, QStringLiteral("tools"));
        const QString kraken = heardChoice(*wizard, QStringLiteral("OCR (Kraken)"));
        QVERIFY2(kraken.startsWith(QStringLiteral("CheckBox")), qPrintable(kraken));
        const bool wasChecked = kraken.endsWith(QStringLiteral(" checked"));
        tools->toggle("kraken");
        QVERIFY(settledScreen(*wizard));
        QCOMPARE(heardChoice(*wizard, QStringLiteral("OCR (Kraken)")).endsWith(QStringLiteral(" checked")), !wasChecked);

        endpoint.setIdle();
        tools->skipAll();
        QCOMPARE(wizard->step(), 3);
        QVERIFY(settledScreen(*wizard));
        faults += wizardFaults(*wizard, QStringLiteral("import"));
        qobject_cast<ImportAgentModel*>(wizard->currentModel())->skip();
        QCOMPARE(wizard->step(), 4);
        QVERIFY(settledScreen(*wizard));
        auto* choice = qobject_cast<LLMChoiceModel*>(wizard->currentModel());
        QVERIFY(choice);
        choice->setChoice(LLMChoice::remote);
        QCoreApplication::processEvents();
        faults += wizardFaults(*wizard, QStringLiteral("choose your AI"));
        const QString remote = heardChoice(*wizard, QStringLiteral("I have my own backend"));
        QVERIFY2(remote.startsWith(QStringLiteral("RadioButton")) && remote.endsWith(QStringLiteral(" checked")), qPrintable(remote));
        QVERIFY2(heardChoice(*wizard, QStringLiteral("Set up later")).startsWith(QStringLiteral("RadioButton")),
                 qPrintable(heardChoice(*wizard, QStringLiteral("Set up later"))));
        // Each step is heard once as it comes, by its own words.
        QStringList stepsHeard;
        for (const AccessibilityEar::Heard& heard : ear.announcements())
            stepsHeard << heard.name;
        QCOMPARE(stepsHeard, (QStringList{"Step 2 of 6: Installing", "Step 3 of 6: Optional tools", "Step 4 of 6: Import agent",
                                          "Step 5 of 6: LLM choice"}));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults:\n  %2").arg(faults.size()).arg(faults.join(QStringLiteral("\n  ")))));
    }

    // The backend's log runs through the setting-up screen's status line: a screen reader finds
    // the latest line as a read-only text when it asks, and hears none of them spoken as it comes.
    void theSettingUpLineIsReadWhenAskedNotSpokenLineByLine()
    {
        SetupSettingUpScreen screen;
        QVERIFY(shownAlone(screen));
        AccessibilityEar ear;
        QString log;
        for (int line = 1; line <= 45; ++line) {
            log += QStringLiteral("[kavo] installing package %1 of 45\n").arg(line);
            screen.setBackendOutput(QString(), log);
        }
        QCoreApplication::processEvents();
        auto* status = screen.findChild<QLabel*>(QStringLiteral("SettingUpStatus"));
        QVERIFY(status);
        QCOMPARE(screen.statusLine(), QStringLiteral("installing package 45 of 45"));
        for (const AccessibilityEar::Heard& heard : ear.heard())
            QVERIFY2(heard.type != QAccessible::NameChanged || heard.object != status, qPrintable(heard.name));
        QVERIFY(ear.announcements().isEmpty());
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(status);
        QVERIFY(element);
        QCOMPARE(element->role(), QAccessible::EditableText);
        QVERIFY(element->state().readOnly);
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Setup progress"));
        QVERIFY(element->textInterface());
        QCOMPARE(element->textInterface()->text(0, element->textInterface()->characterCount()),
                 QStringLiteral("installing package 45 of 45"));
    }

    // Of the backend's start, what a screen reader hears is its failure: once, as an alert, with
    // its message; the same failure handed over again is not heard again.
    void aFailedStartIsAnnouncedOnceAsAnAlert()
    {
        SetupFailureScreen screen;
        QVERIFY(shownAlone(screen));
        AccessibilityEar ear;
        screen.setFailure(QStringLiteral("Python could not be installed."), QStringLiteral("Traceback\nboom"));
        screen.setFailure(QStringLiteral("Python could not be installed."), QStringLiteral("Traceback\nboom\nmore"));
        QCoreApplication::processEvents();
        const QList<AccessibilityEar::Heard> heard = ear.announcements();
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.first().role, QAccessible::AlertMessage);
        QCOMPARE(heard.first().name, QStringLiteral("Setup failed Python could not be installed."));
    }
};

KAVO_TEST(TestSetupScreensHeard)
#include "TestSetupScreensHeard.moc"
