#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "design/ColorContrast.h"
#include "design/FirstRunChrome.h"
#include "setup/ImportAgentModel.h"
#include "setup/OptionalToolsModel.h"
#include "setup/SetupEnvironmentChecks.h"
#include "setup/SetupFailureScreen.h"
#include "setup/SetupScreenParts.h"
#include "setup/SetupSettingUpScreen.h"
#include "setup/SetupWizardView.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Waits for the step's cross-fade to end, so the screen is drawn whole.
bool settledSetupScreen(SetupWizardView& wizard)
{
    QCoreApplication::processEvents(); // rows built just now are shown on the next turn
    return QTest::qWaitFor([&wizard] { return wizard.currentScreen() && !wizard.currentScreen()->graphicsEffect(); }, 5000);
}

// How far the text of `widget` stands from its ground as drawn in `image` (a grab of `top`): the
// ground is the commonest colour, the ink the furthest one that covers a fair share of the rest.
double setupInkContrast(const QImage& image, QWidget* top, QWidget* widget)
{
    const QRect area = QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()).intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    }
    QRgb ground = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (!counts.contains(ground) || it.value() > counts.value(ground))
            ground = it.key();
    }
    QList<std::pair<double, int>> inks;
    int differing = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = ColorContrast::ratio(QColor::fromRgb(it.key()), QColor::fromRgb(ground));
        if (ratio >= 1.15) {
            inks.append({ratio, it.value()});
            differing += it.value();
        }
    }
    std::sort(inks.begin(), inks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    int covered = 0;
    for (const auto& [ratio, count] : inks) {
        covered += count;
        if (covered >= std::max(3, differing * 3 / 100))
            return ratio;
    }
    return 1.0;
}

// Shows `sample` alone at the top of the first-run paper.
void showOnSetupPaper(FirstRunChrome& chrome, QWidget* sample)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addWidget(sample);
    column->addStretch(1);
    chrome.setContent(content);
    chrome.resize(480, 200);
    chrome.show();
}

} // namespace

// Every wizard screen drawn offscreen in the light and the dark appearance, saved to look at.
class TestSetupScreensRender : public QObject
{
    Q_OBJECT
private slots:
    void screens_data() { addAppearanceRows(); }

    void screens()
    {
        RowAppearance appearance;
        QDir().mkpath(QDir::homePath() + "/.kavo");
        StaticBackendEndpoint endpoint;
        SetupWizardView wizard(&endpoint, false, [] {});
        wizard.resize(760, 860);
        wizard.checks()->setMachineForTesting("x86_64", "linux");
        wizard.checks()->setAvailableBytesForTesting(std::optional<qint64>(1000));
        wizard.show();
        wizard.checks()->deliverNetworkUpdate(true);
        QVERIFY(settledSetupScreen(wizard));
        const QImage welcome = wizard.grab().toImage();
        QVERIFY(welcome.save(shotPath("setup-welcome-" + appearance.suffix())));
        auto* duration = wizard.findChild<QLabel*>(QStringLiteral("WelcomeDuration"));
        QVERIFY(duration && duration->isVisible());
        const double durationContrast = setupInkContrast(welcome, &wizard, duration);
        QVERIFY2(durationContrast >= ColorContrast::kBodyText, qPrintable(QString::number(durationContrast)));

        wizard.choosePath(SetupPath::advanced);
        QVERIFY(settledSetupScreen(wizard));
        QVERIFY(wizard.grab().save(shotPath("setup-setting-up-" + appearance.suffix())));
        endpoint.setState(BackendState::failed(QStringLiteral("The backend exited during start-up (status 1).")));
        QVERIFY(qobject_cast<SetupFailureScreen*>(wizard.currentScreen()));
        QVERIFY(settledSetupScreen(wizard));
        QVERIFY(wizard.grab().save(shotPath("setup-failure-" + appearance.suffix())));

        endpoint.setReady(QUrl("http://127.0.0.1:9"), "t");
        QCOMPARE(wizard.step(), 2);
        auto* tools = qobject_cast<OptionalToolsModel*>(wizard.currentModel());
        QVERIFY(tools);
        tools->toggle("kraken");
        QVERIFY(settledSetupScreen(wizard));
        QVERIFY(wizard.grab().save(shotPath("setup-tools-selecting-" + appearance.suffix())));
        endpoint.setIdle(); // nothing is sent while the rows are staged below
        tools->startInstall();
        tools->applyStatus("failed", "playwright: Chromium could not be downloaded.", {"searxng"});
        QVERIFY(settledSetupScreen(wizard));
        QVERIFY(wizard.grab().save(shotPath("setup-tools-installing-" + appearance.suffix())));
        tools->skipAll();
        QCOMPARE(wizard.step(), 3);
        QVERIFY(settledSetupScreen(wizard));
        QVERIFY(wizard.grab().save(shotPath("setup-import-" + appearance.suffix())));
        qobject_cast<ImportAgentModel*>(wizard.currentModel())->skip();
        QCOMPARE(wizard.step(), 4);
    }

    // The fainter and the coloured texts of the first-run screens read on its paper in either look.
    void inksReadOnThePaper_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<int>("ink");
        const QList<std::pair<const char*, SetupInk>> inks{{"tertiary", SetupInk::tertiary},
                                                           {"orange", SetupInk::orange},
                                                           {"red", SetupInk::red},
                                                           {"green", SetupInk::green},
                                                           {"secondary", SetupInk::secondary}};
        for (int look : {int(KavoAppearance::Light), int(KavoAppearance::Dark)}) {
            for (const auto& [name, ink] : inks)
                QTest::addRow("%s %s", look == int(KavoAppearance::Dark) ? "dark" : "light", name) << look << int(ink);
        }
    }

    void inksReadOnThePaper()
    {
        QFETCH(int, ink);
        RowAppearance appearance;
        FirstRunChrome chrome;
        QLabel* label = makeSetupLabel(nullptr, QStringLiteral("Keep your computer awake during setup."), "InkSample", 15, false,
                                       SetupInk(ink));
        showOnSetupPaper(chrome, label);
        QVERIFY(QTest::qWaitForWindowExposed(&chrome));
        const double contrast = setupInkContrast(chrome.grab().toImage(), &chrome, label);
        QVERIFY2(contrast >= ColorContrast::kBodyText, qPrintable(QString::number(contrast)));
    }

    // A quiet button in its ink still looks disabled while it cannot be pressed ("Advanced setup"
    // while offline read the same either way).
    void disabledInkedButtonsLookDisabled_data() { addAppearanceRows(); }

    void disabledInkedButtonsLookDisabled()
    {
        RowAppearance appearance;
        FirstRunChrome chrome;
        auto* button = new QPushButton(QStringLiteral("Advanced setup"));
        button->setFlat(true);
        setSetupInk(button, SetupInk::secondary);
        makeSetupQuiet(button);
        button->setFocusPolicy(Qt::NoFocus); // its focus ring is no part of the text
        showOnSetupPaper(chrome, button);
        QVERIFY(QTest::qWaitForWindowExposed(&chrome));
        const double enabled = setupInkContrast(chrome.grab().toImage(), &chrome, button);
        button->setEnabled(false);
        const double disabled = setupInkContrast(chrome.grab().toImage(), &chrome, button);
        QVERIFY2(disabled * 1.5 < enabled, qPrintable(QStringLiteral("enabled %1, disabled %2").arg(enabled).arg(disabled)));
    }

    void failureWithErrorOutput_data() { addAppearanceRows(); }

    void failureWithErrorOutput()
    {
        RowAppearance appearance;
        FirstRunChrome chrome;
        auto* failureScreen = new SetupFailureScreen;
        SetupFailureScreen& failure = *failureScreen;
        chrome.setContent(failureScreen);
        chrome.resize(760, 860);
        chrome.show();
        failure.setFailure(QStringLiteral("Setup could not find Python 3.11."),
                           QStringLiteral("Traceback (most recent call last):\n  File \"kavo_backend.py\", line 3\nImportError: no module"));
        QVERIFY(failure.showsErrorBox());
        QVERIFY(chrome.grab().save(shotPath("setup-failure-output-" + appearance.suffix())));
    }
};

KAVO_TEST(TestSetupScreensRender)
#include "TestSetupScreensRender.moc"
