#include "chat/transcript/BackgroundResultsBanner.h"
#include "design/ColorAlpha.h"
#include "design/ColorContrast.h"
#include "design/KavoTheme.h"
#include "design/MotionPreference.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace {

BackgroundResultsBannerPayload makePayload(const QString& message, bool actionEnabled = true)
{
    BackgroundResultsBannerPayload payload;
    payload.message = message;
    payload.actionTitle = QStringLiteral("View Results");
    payload.actionAccessibilityLabel = QStringLiteral("View results of Quarterly report");
    payload.projectID = QStringLiteral("proj-1");
    payload.threadID = QStringLiteral("thread-9");
    payload.coalescedCount = 1;
    payload.actionEnabled = actionEnabled;
    return payload;
}

struct Presses
{
    int action = 0;
    int dismiss = 0;
};

} // namespace

class TestBackgroundResultsBanner : public QObject
{
    Q_OBJECT
private slots:
    void payloadEquality()
    {
        const BackgroundResultsBannerPayload payload = makePayload(QStringLiteral("Results ready"));
        BackgroundResultsBannerPayload other = payload;
        QCOMPARE(other, payload);
        other.coalescedCount = 2;
        QVERIFY(!(other == payload));
        other = payload;
        other.projectID.reset();
        QVERIFY(!(other == payload));
    }

    void outerTopPadding_data()
    {
        QTest::addColumn<bool>("errorAbove");
        QTest::addColumn<int>("tabInset");
        QTest::addColumn<int>("top");
        QTest::newRow("alone") << false << 0 << 8;
        QTest::newRow("tab bar") << false << 36 << 44;
        QTest::newRow("error banner") << true << 0 << 52;
        QTest::newRow("both") << true << 36 << 88;
    }
    void outerTopPadding()
    {
        QFETCH(bool, errorAbove);
        QFETCH(int, tabInset);
        QFETCH(int, top);
        QCOMPARE(BackgroundResultsBanner::outerTopPadding(errorAbove, tabInset), top);
        BackgroundResultsBanner banner(makePayload(QStringLiteral("Results ready")), errorAbove, tabInset, {}, {});
        banner.resize(560, banner.heightForWidth(560));
        banner.show();
        QCOMPARE(banner.card()->geometry().top(), top);
        QCOMPARE(banner.card()->geometry().left(), 16);
        QCOMPARE(banner.card()->geometry().right(), banner.width() - 16 - 1);
    }

    void pressesReachTheHost()
    {
        Presses presses;
        BackgroundResultsBanner banner(
            makePayload(QStringLiteral("Results ready")), false, 0, [&presses] { ++presses.action; },
            [&presses] { ++presses.dismiss; });
        banner.resize(560, banner.heightForWidth(560));
        banner.show();
        QVERIFY(banner.actionButton()->isEnabled());
        QCOMPARE(banner.actionOpacity(), 1.0);
        banner.actionButton()->click();
        banner.dismissButton()->click();
        QCOMPARE(presses.action, 1);
        QCOMPARE(presses.dismiss, 1);

        // While the backend is not ready the action is dimmed and inert; dismiss still works.
        banner.setPayload(makePayload(QStringLiteral("Results ready"), false));
        QVERIFY(!banner.actionButton()->isEnabled());
        QCOMPARE(banner.actionOpacity(), 0.45);
        banner.actionButton()->click();
        QTest::mouseClick(banner.actionButton(), Qt::LeftButton);
        banner.dismissButton()->click();
        QCOMPARE(presses.action, 1);
        QCOMPARE(presses.dismiss, 2);
    }

    void textsAndAccessibility()
    {
        BackgroundResultsBanner banner(makePayload(QStringLiteral("3 results ready in “Quarterly report”")), false, 0,
                                       {}, {});
        QCOMPARE(banner.messageLabel()->text(), QStringLiteral("3 results ready in “Quarterly report”"));
        QCOMPARE(banner.messageLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(banner.actionButton()->text(), QStringLiteral("View Results"));
        QCOMPARE(banner.actionButton()->accessibleName(), QStringLiteral("View results of Quarterly report"));
        QCOMPARE(banner.dismissButton()->accessibleName(), QStringLiteral("Dismiss notice"));
        QCOMPARE(banner.dismissButton()->toolTip(), QStringLiteral("Dismiss this notice"));
        QCOMPARE(banner.accessibleName(), QStringLiteral("Info: 3 results ready in “Quarterly report”"));
        QCOMPARE(banner.accessibleSummary(), banner.accessibleName());

        // A new payload replaces the texts in place.
        banner.setPayload(makePayload(QStringLiteral("Results ready")));
        QCOMPARE(banner.accessibleName(), QStringLiteral("Info: Results ready"));
        QCOMPARE(banner.messageLabel()->text(), QStringLiteral("Results ready"));
    }

    void messageKeepsToThreeLines()
    {
        QWidget host;
        host.resize(560, 400);
        const int lineHeight = QFontMetrics(BackgroundResultsBanner(makePayload("x"), false, 0, {}, {})
                                                .messageLabel()->font()).lineSpacing();

        BackgroundResultsBanner shortBanner(makePayload(QStringLiteral("Results ready")), false, 0, {}, {}, &host);
        shortBanner.setGeometry(0, 0, 560, shortBanner.heightForWidth(560));
        shortBanner.show();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(shortBanner.messageLabel()->height() < 2 * lineHeight);
        // One line high: the card is the tallest of its row plus the 9-point paddings.
        const int rowHeight = std::max({shortBanner.messageLabel()->height(), shortBanner.actionButton()->height(),
                                        shortBanner.dismissButton()->height(), shortBanner.iconLabel()->height()});
        QCOMPARE(shortBanner.card()->height(), rowHeight + 18);
        shortBanner.grab().save(QStringLiteral("/tmp/cs/banner_short.png"));

        QString longText;
        for (int i = 0; i < 40; ++i)
            longText += QStringLiteral("Deliverable %1 was committed in another conversation. ").arg(i);
        BackgroundResultsBanner longBanner(makePayload(longText), true, 36, {}, {}, &host);
        longBanner.setGeometry(0, 100, 560, longBanner.heightForWidth(560));
        longBanner.show();
        longBanner.grab().save(QStringLiteral("/tmp/cs/banner_long.png"));
        QVERIFY(longBanner.messageLabel()->height() <= 3 * lineHeight);
        QVERIFY(longBanner.messageLabel()->height() > 2 * lineHeight);
        QCOMPARE(longBanner.card()->geometry().top(), 88);

        BackgroundResultsBanner disabled(makePayload(QStringLiteral("Results ready"), false), false, 0, {}, {}, &host);
        disabled.setGeometry(0, 0, 560, disabled.heightForWidth(560));
        disabled.show();
        disabled.grab().save(QStringLiteral("/tmp/cs/banner_disabled.png"));
    }

    void themeColours()
    {
        BackgroundResultsBanner banner(makePayload(QStringLiteral("Results ready")), false, 0, {}, {});
        KavoTheme theme = KavoTheme::standard(KavoAppearance::Light);
        theme.status.info = QColor(QStringLiteral("#1a7f37"));
        banner.setTheme(theme);
        banner.resize(560, banner.heightForWidth(560));
        banner.show();
        const QImage image = banner.grab().toImage();
        image.save(QStringLiteral("/tmp/cs/banner_green.png"));
        // The card's fill is the info colour at 18 % over the canvas, opaque (nothing under the
        // banner shows through); its border at 50 %.
        const QPoint inside = banner.card()->geometry().topLeft() + QPoint(40, 3);
        const QColor fill = image.pixelColor(inside * image.devicePixelRatio());
        QCOMPARE(fill.alpha(), 255);
        const QColor expected = ColorContrast::over(withAlpha(theme.status.info, 0.18), theme.surface.canvas);
        QVERIFY2(qAbs(fill.green() - expected.green()) <= 2 && qAbs(fill.red() - expected.red()) <= 2,
                 qPrintable(fill.name()));
        const QPoint edge = QPoint(banner.card()->geometry().center().x(), banner.card()->geometry().top());
        const QColor border = image.pixelColor(edge * image.devicePixelRatio());
        QVERIFY2(border.alphaF() > 0.4, qPrintable(QString::number(border.alphaF())));
        // The words keep the info colour's hue, as far as they read on the card at 4.5:1.
        const QString sheet = banner.messageLabel()->styleSheet();
        const QColor words(sheet.mid(sheet.indexOf(QLatin1Char('#')), 7));
        QVERIFY2(ColorContrast::ratio(words, fill) >= 4.5, qPrintable(words.name() + QStringLiteral(" on ") + fill.name()));
        QVERIFY(words.green() > words.red() && words.green() > words.blue());
    }

    void transitions_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("moves");
        QTest::newRow("standard") << int(MotionPreference::Standard) << false << true;
        QTest::newRow("vivid") << int(MotionPreference::Vivid) << false << true;
        QTest::newRow("reduce motion") << int(MotionPreference::Standard) << true << false;
        QTest::newRow("calm") << int(MotionPreference::Calm) << false << false;
    }
    void transitions()
    {
        QFETCH(int, level);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, moves);
        const MotionContext context{MotionPreference(level), reduceMotion};
        const BackgroundResultsBanner::Transition transition = BackgroundResultsBanner::transitionFor(context);
        QCOMPARE(transition.movesFromTop, moves);
        if (!moves)
            QCOMPARE(transition.animation, MotionFade::instant());
        else
            QCOMPARE(transition.animation.kind, MotionAnimation::Kind::Spring);
    }

    void appearsAndLeaves()
    {
        BackgroundResultsBanner banner(makePayload(QStringLiteral("Results ready")), false, 0, {}, {});
        banner.resize(560, banner.heightForWidth(560));
        banner.appear(MotionContext{MotionPreference::Standard, true});
        QVERIFY(banner.isVisible());
        QCOMPARE(banner.card()->geometry().top(), 8); // a fade never moves the card
        QTRY_COMPARE(banner.transitionProgress(), 1.0);
        bool gone = false;
        banner.disappear(MotionContext{MotionPreference::Standard, false}, [&gone] { gone = true; });
        QTRY_VERIFY_WITH_TIMEOUT(gone, 10000);
        QVERIFY(banner.isHidden());
        QCOMPARE(banner.transitionProgress(), 0.0);
        QVERIFY(banner.card()->geometry().bottom() < 0); // left through the top edge

        banner.appear(MotionContext{MotionPreference::Standard, false});
        QTRY_COMPARE_WITH_TIMEOUT(banner.transitionProgress(), 1.0, 10000);
        QCOMPARE(banner.card()->geometry().top(), 8);
    }
};

KAVO_TEST(TestBackgroundResultsBanner)
#include "TestBackgroundResultsBanner.moc"
