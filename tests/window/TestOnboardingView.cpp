#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "support/AccessibilityEar.h"
#include "support/StandinBackend.h"
#include "support/StandinTestRoutes.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/OnboardingView.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

// The welcome tour: its steps, navigation and the completion it reports to the real stand-in.
class TestOnboardingView : public QObject
{
    Q_OBJECT

    static QPushButton* button(QWidget& view, const char* name) { return view.findChild<QPushButton*>(QString::fromLatin1(name)); }

private slots:
    void cleanup()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void quickPanelStepNamesTheShortcut_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("missing") << QVariant() << "Ctrl+Alt+Space";
        QTest::newRow("blanks") << QVariant(QStringLiteral("  ")) << "Ctrl+Alt+Space";
        QTest::newRow("command shift k") << QVariant(QStringLiteral("cmd+shift+k")) << "Ctrl+Shift+K";
    }

    void quickPanelStepNamesTheShortcut()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        if (stored.isValid())
            UserDefaults::standard().setValue(QStringLiteral("global_hotkey"), stored);
        const QList<OnboardingStep> steps = OnboardingView::steps();
        QCOMPARE(steps.size(), 9);
        QCOMPARE(steps.at(5).title, QStringLiteral("Quick Panel"));
        const QString expected = QStringLiteral("press ") + shown + QStringLiteral(", or change");
        QVERIFY2(steps.at(5).detail.contains(expected), qPrintable(steps.at(5).detail));
        QCOMPARE(OnboardingView::settingsStepIndex(), std::optional<int>(7));
    }

    void navigation()
    {
        OnboardingView view(nullptr, {});
        view.show();
        QVERIFY(button(view, "OnboardingBack")->isHidden());
        QCOMPARE(button(view, "OnboardingNext")->text(), QStringLiteral("Next"));
        for (int i = 0; i < 7; ++i)
            button(view, "OnboardingNext")->click();
        QCOMPARE(view.step(), 7);
        QVERIFY(button(view, "OnboardingOpenSettings")->isVisible());
        button(view, "OnboardingNext")->click();
        QCOMPARE(button(view, "OnboardingNext")->text(), QStringLiteral("Get Started"));
        QVERIFY(!button(view, "OnboardingOpenSettings")->isVisible());
        button(view, "OnboardingBack")->click();
        QCOMPARE(view.step(), 7);
        QCOMPARE(view.announcements().last(), QStringLiteral("Welcome, step 8 of 9"));
        QCOMPARE(view.announcements().size(), 9);
    }

    void eachStepIsHeardAsItComes_data()
    {
        QTest::addColumn<int>("nexts");
        QTest::addColumn<int>("backs");
        QTest::addColumn<int>("heardStep");
        QTest::newRow("Next to the second step") << 1 << 0 << 1;
        QTest::newRow("Next to Tool Use") << 2 << 0 << 2;
        QTest::newRow("Next to the last step") << 8 << 0 << 8;
        QTest::newRow("Back to the first step") << 1 << 1 << 0;
    }

    // Next keeps the focus, so a screen reader hears the new step's place, once, and then its
    // title and text from the button holding the focus.
    void eachStepIsHeardAsItComes()
    {
        QFETCH(int, nexts);
        QFETCH(int, backs);
        QFETCH(int, heardStep);
        OnboardingView view(nullptr, {});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QPushButton* next = button(view, "OnboardingNext");
        next->setFocus(Qt::TabFocusReason);
        AccessibilityEar ear;
        for (int i = 0; i < nexts; ++i)
            QTest::keyClick(next, Qt::Key_Space);
        for (int i = 0; i < backs; ++i)
            button(view, "OnboardingBack")->click();
        const QString expected = QStringLiteral("Welcome, step %1 of 9").arg(heardStep + 1);
        QCOMPARE(ear.announcements().size(), nexts + backs);
        QCOMPARE(ear.announcements().last().name, expected);
        QCOMPARE(view.announcements().last(), expected);
        if (backs == 0)
            QCOMPARE(QApplication::focusWidget(), next);
        const OnboardingStep step = OnboardingView::steps().at(heardStep);
        const QString said = step.title + QLatin1Char('\n') + step.detail;
        qsizetype placeAt = -1;
        qsizetype saidAt = -1;
        for (qsizetype i = 0; i < ear.heard().size(); ++i) {
            const AccessibilityEar::Heard& heard = ear.heard().at(i);
            if (heard.role == QAccessible::Notification && heard.name == expected)
                placeAt = i;
            if (heard.type == QAccessible::DescriptionChanged && heard.object == QApplication::focusWidget()
                && heard.description == said)
                saidAt = i;
        }
        QVERIFY2(saidAt > placeAt && placeAt >= 0, qPrintable(QStringLiteral("place at %1, title and text at %2").arg(placeAt).arg(saidAt)));
    }

    // The tour opens on Next, which a screen reader reads with the first step's title and text.
    void theFirstStepIsHeardWithNext()
    {
        OnboardingView view(nullptr, {});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        AccessibilityEar ear;
        QAccessibleInterface* next = QAccessible::queryAccessibleInterface(button(view, "OnboardingNext"));
        QVERIFY(next);
        const OnboardingStep first = OnboardingView::steps().first();
        QCOMPARE(next->text(QAccessible::Name), QStringLiteral("Next"));
        QCOMPARE(next->text(QAccessible::Description), first.title + QLatin1Char('\n') + first.detail);
        QVERIFY(ear.announcements().isEmpty());
    }

    void closingCountsAsSeen_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Escape") << true;
        QTest::newRow("window's close button") << false;
    }

    // However the tour is closed, it is not offered again.
    void closingCountsAsSeen()
    {
        QFETCH(bool, byEscape);
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        // Each row's stand-in keeps its data in the same home: the tour is new to each.
        QCOMPARE(callStandinRoute(backend, "POST", QStringLiteral("test/onboarding/reset")), 200);
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        const auto needed = [&] {
            const BackendEndpointRef target = &endpoint;
            const auto reply = awaitTask<BackendReply>([&](CancelToken t) {
                return requestBackendData(t, target, sharedLoopbackSession(), QStringLiteral("onboarding/status"), "GET", {},
                                          std::nullopt, std::chrono::milliseconds(10000));
            });
            return reply ? reply->jsonObject().value("needed").toBool(true) : true;
        };
        QVERIFY(needed());
        auto* view = new OnboardingView(&endpoint, {});
        view->setAttribute(Qt::WA_DeleteOnClose);
        const QPointer<OnboardingView> guard = view;
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        button(*view, "OnboardingNext")->click();
        if (byEscape)
            QTest::keyClick(view, Qt::Key_Escape);
        else
            view->close();
        // The tour goes at once, before the backend has answered.
        QVERIFY(!guard || !guard->isVisible());
        QTRY_VERIFY(!guard);
        QTRY_VERIFY_WITH_TIMEOUT(!needed(), 15000);
    }

    void getStartedRecordsCompletion()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QCOMPARE(callStandinRoute(backend, "POST", QStringLiteral("test/onboarding/reset")), 200);
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        const auto status = [&] {
            const BackendEndpointRef target = &endpoint;
            const auto reply = awaitTask<BackendReply>([&](CancelToken t) {
                return requestBackendData(t, target, sharedLoopbackSession(), QStringLiteral("onboarding/status"), "GET", {},
                                          std::nullopt, std::chrono::milliseconds(10000));
            });
            return reply ? reply->jsonObject() : QJsonObject();
        };
        QCOMPARE(status().value("needed").toBool(), true);
        int completions = 0;
        OnboardingView view(&endpoint, [&] { ++completions; });
        view.getStarted();
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 15000);
        QCOMPARE(status().value("needed").toBool(), false);

        // Without a backend the tour still closes.
        OnboardingView offline(nullptr, [&] { ++completions; });
        offline.getStarted();
        QTRY_COMPARE(completions, 2);
    }

    void renders_data() { addAppearanceRows(); }

    void renders()
    {
        RowAppearance appearance;
        OnboardingView view(nullptr, {});
        view.resize(520, 480);
        view.show();
        for (int i = 0; i < 7; ++i)
            view.goNext();
        QTest::qWait(400);
        QVERIFY(view.grab().save(shotPath(QStringLiteral("onboarding-settings-") + appearance.suffix())));
    }
};

KAVO_TEST(TestOnboardingView)
#include "TestOnboardingView.moc"
