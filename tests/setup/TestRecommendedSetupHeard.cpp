#include "app/StaticBackendEndpoint.h"
#include "setup/RecommendedSetupModel.h"
#include "setup/ScreenRecommendedSetup.h"
#include "support/AccessibilityEar.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "SetupTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QTest>

#include <algorithm>

// The recommended run heard and seen on a short screen: each step it shows is in sight as it
// comes, announced once, and its progress is the stop that holds the keys, named by the stage.
class TestRecommendedSetupHeard : public QObject
{
    Q_OBJECT
private slots:
    void init() { prepareRecommendedSetupHome(); }

    void everyStepIsInSightAndHeard_data()
    {
        QTest::addColumn<int>("height");
        // Started as the wizard starts it: in the turn the screen shows, its progress taking the keys.
        QTest::addColumn<bool>("startedAsShown");
        QTest::newRow("short screen") << 420 << false;
        QTest::newRow("tall screen") << 900 << false;
        QTest::newRow("short screen, started as shown") << 420 << true;
    }
    void everyStepIsInSightAndHeard()
    {
        QFETCH(int, height);
        QFETCH(bool, startedAsShown);
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        callStandin(backend, "POST", "test/mlx/faults", {{"download_seconds", 0.2}, {"still_loading_seconds", 0.1}});
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        RecommendedSetupModel model(&endpoint);
        model.setWaitScaleForTesting(0.05);
        ScreenRecommendedSetup screen(&model);
        screen.resize(760, height);
        auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("SetupScreenScroll"));
        QVERIFY(scroll);
        QProgressBar* progress = screen.findChild<QProgressBar*>(QStringLiteral("RecommendedSpinner"));
        // Each change as the screen has shown it (its own handler runs first).
        QStringList outOfSight;
        // The detail shown before the run starts is no step of it.
        QStringList details{model.statusDetail()};
        connect(&model, &RecommendedSetupModel::changed, &screen, [&] {
            const QString detail = model.statusDetail();
            if (detail.isEmpty() || details.last() == detail)
                return;
            details << detail;
            const QRect shown(screen.detailLabel()->mapTo(scroll->viewport(), QPoint(0, 0)), screen.detailLabel()->size());
            if (!scroll->viewport()->rect().contains(shown))
                outOfSight << detail;
        });
        AccessibilityEar ear;
        screen.show();
        screen.activateWindow();
        if (!startedAsShown)
            QVERIFY(QTest::qWaitForWindowActive(&screen));
        progress->setFocus(Qt::TabFocusReason);
        model.appeared();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        QTRY_VERIFY_WITH_TIMEOUT(model.statusDetail().startsWith(QLatin1String("Installing ")), 20000);
        QCOMPARE(QApplication::focusWidget(), progress);
        QCOMPARE(progress->accessibleName(), model.statusTitle());
        QCOMPARE(progress->accessibleDescription(), model.statusDetail());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRunning(), 60000);
        QVERIFY2(outOfSight.isEmpty(), qPrintable(outOfSight.join(QStringLiteral(" | "))));
        QStringList heard;
        for (const AccessibilityEar::Heard& announcement : ear.announcements())
            heard << announcement.name;
        details.removeFirst();
        if (startedAsShown) {
            // The status it came in with is heard with the focus, not announced again.
            const QString first = details.takeFirst();
            QVERIFY2(heard.filter(first).isEmpty(), qPrintable(heard.join(QStringLiteral(" | "))));
            const QList<AccessibilityEar::Heard> focused = ear.ofType(QAccessible::Focus);
            QVERIFY(!focused.isEmpty());
            QCOMPARE(focused.first().object.data(), progress);
            QCOMPARE(focused.first().description, first);
        }
        QVERIFY(details.size() > 3);
        // A bar is renamed as its stage moves, never with the name it has: a reader speaks each
        // naming of the bar holding the keys.
        QHash<QObject*, QString> named;
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::NameChanged)) {
            if (!qobject_cast<QProgressBar*>(heard.object.data()))
                continue;
            QVERIFY2(!named.contains(heard.object) || named.value(heard.object) != heard.name, qPrintable(heard.name));
            named.insert(heard.object, heard.name);
        }
        // Once each time it is shown, alone or after its stage's title.
        for (const QString& detail : details) {
            const auto tells = [&detail](const QString& text) {
                return text == detail || text.endsWith(QLatin1Char(' ') + detail);
            };
            QVERIFY2(std::count_if(heard.cbegin(), heard.cend(), tells) == details.count(detail),
                     qPrintable(QStringLiteral("%1 heard as: %2").arg(detail, heard.join(QStringLiteral(" | ")))));
        }
    }
};

KAVO_TEST(TestRecommendedSetupHeard)
#include "TestRecommendedSetupHeard.moc"
