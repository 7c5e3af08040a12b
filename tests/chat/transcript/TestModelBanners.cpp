#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/KavoNotifications.h"
#include "chat/approvals/SeverityRow.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatStripController.h"
#include "chat/transcript/LocalModelStalledBanner.h"
#include "chat/transcript/NoModelConfiguredOverlay.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemePackLoader.h"
#include "platform/Notifications.h"
#include "support/ChatFixtures.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

class TestModelBanners : public QObject
{
    Q_OBJECT
private slots:
    void stalledText_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("no reason") << "" << "The local AI model didn't start. It may still be warming up.";
        QTest::newRow("reason") << "Port 8080 is in use" << "The local AI model didn't start. Port 8080 is in use";
    }
    void stalledText()
    {
        QFETCH(QString, reason);
        QFETCH(QString, text);
        QCOMPARE(ChatStripController::localModelStalledText(reason), text);
    }

    void stalledBannerFollowsTheHub()
    {
        ChatViewModel model;
        AppState app;
        int retries = 0;
        app.commands()->onRetryMLXStartup = [&]() -> QCoro::Task<> {
            ++retries;
            co_return;
        };
        ChatStripController controller(&model, nullptr, &app);
        LocalModelStalledBanner banner(&controller);
        banner.show();
        QVERIFY(!banner.isPresented());
        app.setMlxStallReason(QStringLiteral("Port 8080 is in use"));
        app.setMlxServerStalled(true);
        QVERIFY(banner.isPresented());
        QCOMPARE(banner.messageLabel()->text(), QStringLiteral("The local AI model didn't start. Port 8080 is in use"));
        banner.retryButton()->click();
        QTRY_COMPARE(retries, 1);

        QObject observer;
        int settingsRequests = 0;
        Notifications::addObserver(QStringLiteral("kavo.openLLMSettings"), &observer,
                                   [&](const Notification& note) {
                                       QVERIFY(note.userInfo.isEmpty());
                                       ++settingsRequests;
                                   });
        // With no settings window open yet, one is opened first, then shown the models pane.
        int presented = 0;
        setSettingsWindowPresenter([&presented] { ++presented; });
        banner.settingsButton()->click();
        setSettingsWindowPresenter({});
        QCOMPARE(presented, 1);
        QTRY_COMPARE(settingsRequests, 1);

        app.setMlxServerStalled(false);
        QVERIFY(!banner.isPresented());
        // Without a retry handler Retry does nothing.
        app.commands()->onRetryMLXStartup = nullptr;
        controller.retryLocalModelStartup();
        QCOMPARE(retries, 1);
    }

    void overlayOnlyWhenNotConfigured_data()
    {
        QTest::addColumn<std::optional<bool>>("configured");
        QTest::addColumn<bool>("shown");
        QTest::newRow("configured") << std::optional<bool>(true) << false;
        QTest::newRow("unset") << std::optional<bool>() << false;
        QTest::newRow("not configured") << std::optional<bool>(false) << true;
    }
    void overlayOnlyWhenNotConfigured()
    {
        QFETCH(std::optional<bool>, configured);
        QFETCH(bool, shown);
        QCOMPARE(NoModelConfiguredOverlay::isShownFor(configured), shown);
    }

    void severityRow()
    {
        SeverityRow row(TrustSeverity::warn, QStringLiteral("Reconnecting\u2026"));
        row.resize(400, 24);
        row.show();
        QCOMPARE(row.text(), QStringLiteral("Reconnecting\u2026"));
        QVERIFY(row.symbolLabel()->geometry().right() < row.textLabel()->geometry().left());
        QCOMPARE(row.textLabel()->textFormat(), Qt::PlainText);
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance theme;
        const QString suffix = theme.suffix();

        ChatViewModel model;
        AppState app;
        ChatStripController controller(&model, nullptr, &app);
        LocalModelStalledBanner banner(&controller);
        banner.resize(640, 40);
        banner.show();
        app.setMlxServerStalled(true);
        waitForStripFade();
        QVERIFY(banner.grab().save(QStringLiteral("/tmp/strips-stalled-%1.png").arg(suffix)));
        QCOMPARE(banner.messageLabel()->mapTo(&banner, QPoint()).x() > 10, true);
        QVERIFY(banner.retryButton()->geometry().right() < banner.settingsButton()->geometry().left());
        QCOMPARE(banner.settingsButton()->geometry().right(), banner.width() - 10 - 1);

        NoModelConfiguredOverlay overlay;
        overlay.resize(640, 420);
        overlay.show();
        QTest::qWait(20);
        QVERIFY(overlay.grab().save(QStringLiteral("/tmp/strips-no-model-%1.png").arg(suffix)));
        QCOMPARE(overlay.titleLabel()->text(), QStringLiteral("No AI model configured"));
        // The stack is centred: title and button share the horizontal centre, title above body above button.
        QVERIFY(qAbs(overlay.titleLabel()->geometry().center().x() - overlay.width() / 2) <= 2);
        QVERIFY(qAbs(overlay.settingsButton()->geometry().center().x() - overlay.width() / 2) <= 2);
        QVERIFY(overlay.titleLabel()->geometry().bottom() < overlay.bodyLabel()->geometry().top());
        QVERIFY(overlay.bodyLabel()->geometry().bottom() < overlay.settingsButton()->geometry().top());
    }
};

KAVO_TEST(TestModelBanners)
#include "TestModelBanners.moc"
