#include "app/BootProgressModel.h"
#include "chat/approvals/WebUnlockCard.h"
#include "chat/engine/WebUnlockOffer.h"
#include "chat/engine/WebUnlockStateStore.h"
#include "design/EffectiveAppearance.h"
#include "design/MotionPreference.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/LaunchView.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// The launch screen over a real boot progress model and web-unlock store, rendered offscreen.
class TestLaunchView : public QObject
{
    Q_OBJECT

    static BootProgressModel* makeModel(QObject* parent) { return new BootProgressModel({}, {}, false, parent); }

private slots:
    void cleanup()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void percentRounding_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("expected");
        QTest::newRow("eighth") << 0.125 << 13;
        QTest::newRow("tiny") << 0.004 << 0;
        QTest::newRow("half of one") << 0.005 << 1;
        QTest::newRow("whole") << 1.0 << 100;
    }

    void percentRounding()
    {
        QFETCH(double, progress);
        QFETCH(int, expected);
        QCOMPARE(LaunchView::percent(progress), expected);
    }

    void accessibilityValues()
    {
        QObject owner;
        BootProgressModel* model = makeModel(&owner);
        model->backendProgress(QStringLiteral("Starting backend"), 0.5);
        const QString running = LaunchView::accessibilityValueText(*model);
        QVERIFY2(running.endsWith(QStringLiteral(" percent")), qPrintable(running));
        model->finish();
        QCOMPARE(LaunchView::accessibilityValueText(*model), QStringLiteral("Ready, 100 percent"));

        BootProgressModel* failing = makeModel(&owner);
        failing->fail(QStringLiteral("Python was not found."));
        QCOMPARE(LaunchView::accessibilityValueText(*failing), QStringLiteral("Python was not found."));
    }

    void sectionsFollowTheModel()
    {
        QObject owner;
        BootProgressModel* model = makeModel(&owner);
        WebUnlockStateStore store;
        LaunchView view(model, nullptr, &store);
        view.resize(440, 480);
        view.show();
        QVERIFY(!view.isShowingFailure());
        QVERIFY(!view.isShowingUnlockSection());

        model->fail(QStringLiteral("The backend exited."));
        QVERIFY(view.isShowingFailure());
        QCOMPARE(view.findChild<QLabel*>("LaunchFailureMessage")->text(), QStringLiteral("The backend exited."));

        // Retry goes back to the first step without finishing.
        view.findChild<QPushButton*>("LaunchRetry")->click();
        QVERIFY(!view.isShowingFailure());
        QCOMPARE(model->phase(), BootProgressModel::Phase::startingBackend);
        QVERIFY(!model->hasFinished());

        // Continue anyway finishes although the backend never came up.
        model->fail(QStringLiteral("The backend exited."));
        view.findChild<QPushButton*>("LaunchContinue")->click();
        QVERIFY(model->hasFinished());
        QCOMPARE(model->phase(), BootProgressModel::Phase::ready);
        QCOMPARE(model->statusText(), QStringLiteral("Ready"));
        QVERIFY(!view.isShowingFailure());

        // Two offers of one host in two conversations: two cards.
        const WebUnlockOffer offer{QStringLiteral("example.com"), QUrl(QStringLiteral("https://example.com/login")), QStringLiteral("generic")};
        store.enqueueOffer(offer, QStringLiteral("t-1"));
        store.enqueueOffer(offer, QStringLiteral("t-2"));
        QVERIFY(view.isShowingUnlockSection());
        QCOMPARE(view.findChildren<WebUnlockCard*>().size(), 2);
        store.clearPendingOffer(QStringLiteral("example.com"), QStringLiteral("t-1"));
        store.clearPendingOffer(QStringLiteral("example.com"), QStringLiteral("t-2"));
        QVERIFY(!view.isShowingUnlockSection());
    }

    void statusChangesAreAnnounced()
    {
        QObject owner;
        BootProgressModel* model = makeModel(&owner);
        LaunchView view(model, nullptr, nullptr);
        model->backendProgress(QStringLiteral("Loading preferences"), 0.2);
        model->fail(QStringLiteral("x"));
        QVERIFY(view.announcements().contains(QStringLiteral("Couldn't start Kavo")));
        QVERIFY(!view.announcements().contains(QString()));
    }

    void creepFollowsMotion()
    {
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, QStringLiteral("calm"));
        QVERIFY(!LaunchView::motionAllowed());
        QObject owner;
        BootProgressModel* model = makeModel(&owner);
        LaunchView view(model, nullptr, nullptr);
        view.show();
        QVERIFY(!model->creepAllowed());
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, QStringLiteral("fast"));
        QTRY_VERIFY(LaunchView::motionAllowed());
        QTRY_VERIFY(model->creepAllowed());
    }

    void renders_data() { addAppearanceRows(); }

    void renders()
    {
        RowAppearance appearance;
        QObject owner;
        WebUnlockStateStore store;
        for (bool failed : {false, true}) {
            BootProgressModel* model = makeModel(&owner);
            model->backendProgress(QStringLiteral("Starting the backend"), 0.4);
            if (failed)
                model->fail(QStringLiteral("Python 3.11 or newer was not found on this computer."));
            if (failed)
                store.enqueueOffer({QStringLiteral("example.com"), QUrl(QStringLiteral("https://example.com/")), QStringLiteral("generic")},
                                   QStringLiteral("t-9"));
            LaunchView view(model, nullptr, &store);
            view.setFixedSize(440, failed ? 640 : 480);
            view.show();
            QTest::qWait(420);
            const QImage shot = view.grab().toImage();
            QVERIFY(shot.save(shotPath(QStringLiteral("launch-") + (failed ? "failed-" : "progress-") + appearance.suffix())));
            QCOMPARE(shot.pixelColor(4, 4).rgb(), LaunchPalette{appearance.look() == KavoAppearance::Dark}.background().rgb());
        }
    }

    // The look chosen in one run is the boot panel's from the first moment of the next, before
    // the backend that stores the choice has answered: no light panel after choosing Dark.
    void nextStartIsDrawnInTheChosenLook_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("desktop");
        QTest::addColumn<int>("expected");
        QTest::newRow("dark on a light desktop") << QStringLiteral("dark") << int(KavoAppearance::Light) << int(KavoAppearance::Dark);
        QTest::newRow("light on a dark desktop") << QStringLiteral("light") << int(KavoAppearance::Dark) << int(KavoAppearance::Light);
        QTest::newRow("the desktop's, dark") << QStringLiteral("system") << int(KavoAppearance::Dark) << int(KavoAppearance::Dark);
    }

    void nextStartIsDrawnInTheChosenLook()
    {
        QFETCH(QString, chosen);
        QFETCH(int, desktop);
        QFETCH(int, expected);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The choice as the backend stores it: the preferences file.
        const QString file = folder.filePath(QStringLiteral("app_prefs.json"));
        QFile prefs(file);
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write("{\"theme\": \"" + chosen.toUtf8() + "\"}");
        prefs.close();
        EffectiveAppearance nextRun(false);
        nextRun.setSystemAppearance(KavoAppearance(desktop));
        nextRun.applyStoredPreference(file);
        ThemePackLoader loader;
        ThemeController controller(loader, nullptr, &nextRun);
        QObject owner;
        BootProgressModel* model = makeModel(&owner);
        model->backendProgress(QStringLiteral("Starting the backend"), 0.4);
        LaunchView view(model, nullptr);
        view.setFixedSize(440, 480);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage shot = view.grab().toImage();
        QCOMPARE(shot.pixelColor(4, 4).rgb(), LaunchPalette{KavoAppearance(expected) == KavoAppearance::Dark}.background().rgb());
    }
};

KAVO_TEST(TestLaunchView)
#include "TestLaunchView.moc"
