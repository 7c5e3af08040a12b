#include "app/StaticBackendEndpoint.h"
#include "setup/ImportAgentModel.h"
#include "setup/OptionalToolsModel.h"
#include "setup/SetupEnvironmentChecks.h"
#include "setup/SetupWizardView.h"
#include "support/TestRegistry.h"
#include "support/VisibleTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

namespace {

bool setupScreenSettled(SetupWizardView& wizard)
{
    QCoreApplication::processEvents(); // rows built just now are shown on the next turn
    return QTest::qWaitFor([&wizard] { return wizard.currentScreen() && !wizard.currentScreen()->graphicsEffect(); }, 5000);
}

// One finding a line, so a failure shows the texts.
QString screenWords(SetupWizardView& wizard)
{
    return ruledOutDesktopWords(visibleTextsUnder(wizard.currentScreen())).join(QLatin1Char('\n'));
}

} // namespace

// Each wizard screen a first run passes through names only this desktop's things.
class TestSetupScreenWords : public QObject
{
    Q_OBJECT
private slots:
    void everyScreenSpeaksThisDesktop()
    {
        QDir().mkpath(QDir::homePath() + "/.kavo");
        StaticBackendEndpoint endpoint;
        SetupWizardView wizard(&endpoint, false, [] {});
        wizard.resize(760, 860);
        wizard.checks()->setMachineForTesting("x86_64", "linux");
        wizard.checks()->setAvailableBytesForTesting(std::optional<qint64>(1000));
        wizard.show();
        wizard.checks()->deliverNetworkUpdate(true);
        QVERIFY(setupScreenSettled(wizard));
        QCOMPARE(screenWords(wizard), QString());

        wizard.choosePath(SetupPath::advanced);
        QVERIFY(setupScreenSettled(wizard));
        QCOMPARE(screenWords(wizard), QString());

        endpoint.setReady(QUrl("http://127.0.0.1:9"), "t");
        QCOMPARE(wizard.step(), 2);
        QVERIFY(setupScreenSettled(wizard));
        QCOMPARE(screenWords(wizard), QString());
        auto* tools = qobject_cast<OptionalToolsModel*>(wizard.currentModel());
        QVERIFY(tools);
        endpoint.setIdle();
        tools->skipAll();
        QCOMPARE(wizard.step(), 3);
        QVERIFY(setupScreenSettled(wizard));
        QCOMPARE(screenWords(wizard), QString());

        qobject_cast<ImportAgentModel*>(wizard.currentModel())->skip();
        QCOMPARE(wizard.step(), 4);
        QVERIFY(setupScreenSettled(wizard));
        QCOMPARE(screenWords(wizard), QString());
    }
};

KAVO_TEST(TestSetupScreenWords)
#include "TestSetupScreenWords.moc"
