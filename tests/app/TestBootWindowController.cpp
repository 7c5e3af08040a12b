#include "app/BootProgressModel.h"
#include "app/BootWindowChromeModifier.h"
#include "app/BootWindowController.h"
#include "platform/WindowOpacity.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Stands in for the launch screen: the model's texts, its progress and, after a failure, Retry.
QWidget* launchStandIn(const BootProgressModel* model, bool dark)
{
    auto* root = new QWidget;
    root->setFixedSize(BootWindowController::panelWidth, BootWindowController::panelHeight);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(40, 60, 40, 40);
    QPalette palette = root->palette();
    palette.setColor(QPalette::WindowText, dark ? QColor("#f2f2f2") : QColor("#202020"));
    root->setPalette(palette);
    auto* title = new QLabel(QStringLiteral("Kavo"), root);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    title->setFont(big);
    auto* status = new QLabel(model->statusText(), root);
    status->setObjectName("status");
    auto* detail = new QLabel(model->statusDetail(), root);
    detail->setObjectName("detail");
    detail->setWordWrap(true);
    detail->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(status, 0, Qt::AlignHCenter);
    layout->addWidget(detail);
    if (model->phase() == BootProgressModel::Phase::failed) {
        auto* retry = new QPushButton(QStringLiteral("Retry"), root);
        retry->setObjectName("retry");
        layout->addWidget(retry, 0, Qt::AlignHCenter);
    } else {
        auto* bar = new QProgressBar(root);
        bar->setRange(0, 1000);
        bar->setValue(int(std::lround(model->progress() * 1000)));
        bar->setTextVisible(false);
        layout->addWidget(bar);
    }
    layout->addStretch(2);
    return root;
}

struct Controller
{
    BootWindowController& c = BootWindowController::shared();
    int activations = 0;
    Controller()
    {
        c.resetForTesting();
        c.setActivateApplication([this](QWidget*) { ++activations; });
        c.setDarkAppearanceProvider([] { return false; });
    }
    ~Controller() { c.resetForTesting(); }
};

} // namespace

class TestBootWindowController : public QObject
{
    Q_OBJECT
    // Transparent while hidden for the boot where the platform sets opacity; opaque elsewhere.
    static qreal hiddenOpacity() { return WindowOpacity::isSupported() ? 0.0 : 1.0; }

private slots:
    // A platform that cannot set opacity (Wayland's, this test's offscreen one) is never asked to.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("window opacity"))); }

    void startsAsStillOnScreen()
    {
        Controller ctl;
        QVERIFY(ctl.c.lastHideMain());
        QVERIFY(!ctl.c.lastShowPanel());
        QVERIFY(!isMainWindowHiddenForBoot());
    }

    void finishBeforeShowDelayRevealsWithoutPanel()
    {
        Controller ctl;
        int revealed = 0;
        ctl.c.setOnMainWindowRevealed([&revealed] { ++revealed; });
        QWidget main;
        main.show();
        int rootsMade = 0;
        const auto root = [&rootsMade]() -> QWidget* { ++rootsMade; return new QWidget; };

        ctl.c.update(&main, true, false, root);
        QVERIFY(isMainWindowHiddenForBoot());
        QVERIFY(ctl.c.isMainHidden());
        QVERIFY(!main.isVisible());
        QCOMPARE(main.windowOpacity(), hiddenOpacity());
        QVERIFY(!ctl.c.panel());

        ctl.c.update(&main, false, false, root);
        QVERIFY(!isMainWindowHiddenForBoot());
        QVERIFY(main.isVisible());
        QCOMPARE(main.windowOpacity(), 1.0);
        QCOMPARE(ctl.activations, 1);
        QCOMPARE(revealed, 1);
        QCOMPARE(rootsMade, 0);
        QVERIFY(!ctl.c.lastHideMain());

        // A second reveal never calls back again; a late installation runs at once.
        ctl.c.update(&main, false, false, root);
        QCOMPARE(revealed, 1);
        int late = 0;
        ctl.c.setOnMainWindowRevealed([&late] { ++late; });
        QCOMPARE(late, 1);
    }

    void panelStaysUntilHiddenThenMainIsRevealed()
    {
        Controller ctl;
        int revealed = 0;
        ctl.c.setOnMainWindowRevealed([&revealed] { ++revealed; });
        QWidget main;
        int rootsMade = 0;
        const auto root = [&rootsMade]() -> QWidget* { ++rootsMade; return new QLabel(QStringLiteral("root")); };

        ctl.c.update(&main, true, true, root);
        QPointer<QWidget> panel = ctl.c.panel();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QVERIFY(ctl.c.isPanelVisible());
        QVERIFY(panel->windowFlags() & Qt::Tool);
        QVERIFY(panel->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(panel->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(panel->size(), QSize(440, 480));
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(panel->geometry().topLeft(),
                 QPoint(int(std::floor(visible.x() + visible.width() / 2.0 - 220)), int(std::floor(visible.y() + visible.height() / 2.0 - 240))));

        // Start-up finished, but the model still wants the window: nothing is revealed yet,
        // and the existing panel keeps its first root.
        ctl.c.update(&main, false, true, root);
        QCOMPARE(ctl.c.panel(), panel.data());
        QCOMPARE(rootsMade, 1);
        QVERIFY(!main.isVisible());
        QCOMPARE(revealed, 0);
        QVERIFY(isMainWindowHiddenForBoot());

        ctl.c.update(&main, false, false, root);
        QVERIFY(!ctl.c.panel());
        QVERIFY(!ctl.c.isPanelVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!panel); // released
        QVERIFY(main.isVisible());
        QCOMPARE(revealed, 1);
        QVERIFY(!isMainWindowHiddenForBoot());
    }

    void panelBackgroundFollowsAppearance_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("dark") << true << QColor::fromRgbF(0.11f, 0.11f, 0.12f);
        QTest::newRow("light") << false << QColor::fromRgbF(0.97f, 0.97f, 0.96f);
    }

    void panelBackgroundFollowsAppearance()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, expected);
        Controller ctl;
        ctl.c.setDarkAppearanceProvider([dark] { return dark; });
        QWidget main;
        ctl.c.update(&main, true, true, {});
        QCOMPARE(ctl.c.panel()->palette().color(QPalette::Window), expected);
        QCOMPARE(BootWindowController::panelBackground(dark), expected);
    }

    void probeMakesMainTransparentBeforeFirstUpdate()
    {
        QWidget main;
        main.show();
        BootChromeProbeView probe;
        probe.setHideMainUntilBoot(true);
        probe.attach(&main);
        QCOMPARE(main.windowOpacity(), hiddenOpacity());

        QWidget later;
        BootChromeProbeView second;
        second.setHideMainUntilBoot(true);
        second.attach(&later);
        later.setWindowOpacity(1);
        later.show(); // the show event makes it transparent again, before it is mapped
        QCOMPARE(later.windowOpacity(), hiddenOpacity());
    }

    void unchangedWishesReachControllerOnce()
    {
        QWidget main;
        BootWindowChromeModifier modifier(&main, {});
        QList<std::pair<bool, bool>> forwarded;
        modifier.setForward([&forwarded](QWidget*, bool hide, bool show, const BootWindowController::RootFactory&) {
            forwarded.append({hide, show});
        });
        modifier.update(true, false);
        QCoreApplication::processEvents();
        modifier.update(true, false);
        QCoreApplication::processEvents();
        QCOMPARE(forwarded.size(), 1);
        modifier.update(true, true);
        modifier.update(false, true); // a burst: only the settled wishes are forwarded
        QCoreApplication::processEvents();
        QCOMPARE(forwarded, (QList<std::pair<bool, bool>>{{true, false}, {false, true}}));
        QVERIFY(modifier.probe()->hideMainUntilBoot() == false);
    }

    void modifierFollowsModel()
    {
        QWidget main;
        BootProgressModel model({}, {}, false);
        BootWindowChromeModifier modifier(&main, {});
        QList<std::pair<bool, bool>> forwarded;
        modifier.setForward([&forwarded](QWidget*, bool hide, bool show, const BootWindowController::RootFactory&) {
            forwarded.append({hide, show});
        });
        modifier.bind(&model);
        QCoreApplication::processEvents();
        model.showNow();
        QCoreApplication::processEvents();
        model.fail(QStringLiteral("x"));
        model.continueAfterFailure(); // finish: hide soon, after the minimum time
        QCoreApplication::processEvents();
        QCOMPARE(forwarded, (QList<std::pair<bool, bool>>{{true, false}, {true, true}, {false, true}}));
        QTRY_COMPARE(forwarded.size(), 4);
        QCOMPARE(forwarded.last(), std::make_pair(false, false));
    }

    void rendersStartingAndFailedPanels_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("dark");
        QTest::newRow("starting, light") << false << false;
        QTest::newRow("failed with retry, dark") << true << true;
    }

    void rendersStartingAndFailedPanels()
    {
        QFETCH(bool, failed);
        QFETCH(bool, dark);
        Controller ctl;
        ctl.c.setDarkAppearanceProvider([dark] { return dark; });
        BootProgressModel model({}, {}, false);
        model.backendProgress(QStringLiteral("Installing Python runtime…"), 0.4);
        if (failed)
            model.fail(QStringLiteral("Python could not be started. Try Retry."));
        QWidget main;
        ctl.c.update(&main, true, true, [&model, dark] { return launchStandIn(&model, dark); });
        QWidget* panel = ctl.c.panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        const QImage shot = panel->grab().toImage();
        shot.save(shotPath(failed ? "boot-failed" : "boot-starting"));
        QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(440, 480));
        QCOMPARE(shot.pixelColor(3, 3).rgb(), BootWindowController::panelBackground(dark).rgb());
        const auto* status = panel->findChild<QLabel*>("status");
        const auto* detail = panel->findChild<QLabel*>("detail");
        if (failed) {
            QCOMPARE(status->text(), QStringLiteral("Couldn't start Kavo"));
            QCOMPARE(detail->text(), QStringLiteral("Python could not be started. Try Retry."));
            QVERIFY(panel->findChild<QPushButton*>("retry"));
        } else {
            QCOMPARE(status->text(), QStringLiteral("Installing Python runtime…"));
            QCOMPARE(detail->text(), QStringLiteral("First run can take a few minutes."));
            QVERIFY(!panel->findChild<QPushButton*>("retry"));
        }
    }
};

KAVO_TEST(TestBootWindowController)
#include "TestBootWindowController.moc"
