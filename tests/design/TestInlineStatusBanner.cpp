#include "design/InlineStatusBanner.h"
#include "support/AccessibilityEar.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Counts pixels close to `tone` blended at `alpha` over white.
int pixelsNear(const QImage& image, const QColor& tone)
{
    int found = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - tone.red()) < 40 && std::abs(c.green() - tone.green()) < 40 && std::abs(c.blue() - tone.blue()) < 40)
                ++found;
        }
    return found;
}

} // namespace

class TestInlineStatusBanner : public QObject
{
    Q_OBJECT
private slots:
    void severityTable_data()
    {
        QTest::addColumn<int>("severity");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("label");
        QTest::newRow("ok") << int(TrustSeverity::ok) << "checkmark.circle.fill" << "OK";
        QTest::newRow("info") << int(TrustSeverity::info) << "info.circle.fill" << "Info";
        QTest::newRow("warn") << int(TrustSeverity::warn) << "exclamationmark.triangle.fill" << "Warning";
        QTest::newRow("block") << int(TrustSeverity::block) << "xmark.octagon.fill" << "Attention";
    }

    void severityTable()
    {
        QFETCH(int, severity);
        QFETCH(QString, symbol);
        QFETCH(QString, label);
        const auto grade = TrustSeverity(severity);
        QCOMPARE(InlineStatusBanner::symbolName(grade), symbol);
        QVERIFY2(QFile::exists(":/icons/" + symbol + ".svg"), qPrintable(symbol));
        KavoTheme theme;
        theme.status = {QColor("#118811"), QColor("#1155cc"), QColor("#cc8800"), QColor("#cc1111")};
        const QColor tones[] = {theme.status.ok, theme.status.info, theme.status.warn, theme.status.block};
        QCOMPARE(InlineStatusBanner::tone(theme, grade), tones[severity]);

        InlineStatusBanner banner({QStringLiteral("Saved."), grade}, {});
        QCOMPARE(banner.accessibleName(), label + QStringLiteral(": Saved."));
    }

    // A banner is heard when it comes, once, by its label, and not again when its page comes back.
    void heardOnceWhenItShows_data()
    {
        QTest::addColumn<int>("severity");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("heard");
        QTest::newRow("info") << int(TrustSeverity::info) << "Note restored." << "Info: Note restored.";
        QTest::newRow("warn") << int(TrustSeverity::warn) << "Could not rename the conversation."
                              << "Warning: Could not rename the conversation.";
    }

    void heardOnceWhenItShows()
    {
        QFETCH(int, severity);
        QFETCH(QString, message);
        QFETCH(QString, heard);
        QWidget page;
        page.resize(500, 200);
        AccessibilityEar ear;
        auto* banner = new InlineStatusBanner({message, TrustSeverity(severity)}, {}, &page);
        QCOMPARE(ear.announcements().size(), 0);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(ear.announcements().size(), 1);
        QCOMPARE(ear.announcements().first().name, heard);
        page.hide();
        page.show();
        QVERIFY(banner->isVisible());
        QCOMPARE(ear.announcements().size(), 1);
    }

    void rendersTintedRowAndDismisses()
    {
        KavoTheme theme = KavoTheme::standard();
        theme.status.warn = QColor("#d97706");
        int dismissed = 0;
        InlineStatusBanner banner({QStringLiteral("Couldn't reach the backend. Check your connection."), TrustSeverity::warn},
                                  [&dismissed] { ++dismissed; });
        banner.setTheme(theme);
        banner.resize(520, banner.heightForWidth(520) > 0 ? banner.heightForWidth(520) : banner.sizeHint().height());
        banner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&banner));
        const QImage shot = banner.grab().toImage();
        shot.save(shotPath("banner-warn"));

        // Outer padding 16 left, 8 top: the corner above and left of the frame stays unpainted by the tint.
        const QToolButton* dismiss = banner.findChild<QToolButton*>();
        QVERIFY(dismiss);
        QCOMPARE(dismiss->accessibleName(), QStringLiteral("Dismiss notice"));
        QCOMPARE(dismiss->toolTip(), QStringLiteral("Dismiss this notice"));
        const QRect frame = dismiss->parentWidget()->geometry();
        QCOMPARE(frame.left(), 16);
        QCOMPARE(frame.top(), 8);
        QCOMPARE(banner.width() - frame.right() - 1, 16);
        // The icon and text are drawn in the tone.
        QVERIFY(pixelsNear(shot, theme.status.warn) > 30);
        QCOMPARE(banner.displayedLineCount(), 1);
        QCOMPARE(banner.displayedMessage(), QStringLiteral("Couldn't reach the backend. Check your connection."));

        QSignalSpy spy(&banner, &InlineStatusBanner::dismissRequested);
        QTest::mouseClick(const_cast<QToolButton*>(dismiss), Qt::LeftButton);
        QCOMPARE(dismissed, 1);
        QCOMPARE(spy.count(), 1);
    }

    void backgroundHidesWhatLiesUnder_data()
    {
        addAppearanceRows();
    }

    // The window lays the banner over its toolbar and content: what lies under it must not show
    // through the tint.
    void backgroundHidesWhatLiesUnder()
    {
        QFETCH(int, appearance);
        const KavoTheme theme = KavoTheme::standard(KavoAppearance(appearance));
        QList<QColor> seen;
        for (const QColor& under : {QColor(Qt::magenta), QColor(Qt::darkGreen)}) {
            QWidget host;
            host.setAutoFillBackground(true);
            QPalette palette = host.palette();
            palette.setColor(QPalette::Window, under);
            host.setPalette(palette);
            host.resize(520, 120);
            auto* banner = new InlineStatusBanner({QStringLiteral("Note restored."), TrustSeverity::info}, {}, &host);
            banner->setTheme(theme);
            banner->setGeometry(0, 0, 520, banner->heightForWidth(520) > 0 ? banner->heightForWidth(520) : banner->sizeHint().height());
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            const QRect frame = banner->findChild<QToolButton*>()->parentWidget()->geometry();
            const QImage shot = host.grab().toImage();
            // Inside the frame, in its left padding beside the symbol: the banner's own background.
            const QColor pixel = shot.pixelColor(frame.left() + 5, frame.center().y());
            QCOMPARE(pixel.alpha(), 255);
            seen << pixel;
        }
        QCOMPARE(seen.at(0).name(), seen.at(1).name());
        // The severity's tint over the look's own background.
        const QColor base = theme.surface.canvas;
        const QColor tone = theme.status.info;
        const auto mix = [](int b, int t) { return b + (t - b) * 0.18; };
        QVERIFY(std::abs(seen.at(0).red() - mix(base.red(), tone.red())) < 4);
        QVERIFY(std::abs(seen.at(0).green() - mix(base.green(), tone.green())) < 4);
        QVERIFY(std::abs(seen.at(0).blue() - mix(base.blue(), tone.blue())) < 4);
    }

    void longMessageIsCutAtThirdLine()
    {
        QString message;
        for (int i = 0; i < 40; ++i)
            message += QStringLiteral("word%1 ").arg(i);
        message += QStringLiteral("THE-END");
        InlineStatusBanner banner({message.trimmed(), TrustSeverity::block}, {});
        banner.resize(360, 200);
        banner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&banner));
        banner.resize(360, banner.sizeHint().height());
        QCOMPARE(banner.displayedLineCount(), InlineStatusBanner::maximumLines);
        QVERIFY(banner.displayedMessage().endsWith(QChar(0x2026)));
        QVERIFY(!banner.displayedMessage().contains(QStringLiteral("THE-END")));
        banner.grab().save(shotPath("banner-block-long"));

        InlineStatusBanner shortOne({QStringLiteral("Done."), TrustSeverity::ok}, {});
        shortOne.resize(360, 100);
        shortOne.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shortOne));
        QCOMPARE(shortOne.displayedLineCount(), 1);
        QVERIFY(shortOne.sizeHint().height() < banner.sizeHint().height());
    }

    void transitionFollowsReduceMotion()
    {
        QCOMPARE(InlineStatusBanner::transition(true), InlineStatusBanner::Transition::opacity);
        QCOMPARE(InlineStatusBanner::transition(false), InlineStatusBanner::Transition::moveFromTopWithOpacity);
        InlineStatusBanner banner({QStringLiteral("Gone"), TrustSeverity::info}, {});
        banner.setReduceMotion(true);
        banner.show();
        const QPoint before = banner.pos();
        bool gone = false;
        banner.animateOut([&gone] { gone = true; });
        QTRY_VERIFY(gone);
        QCOMPARE(banner.pos(), before); // faded only, not moved
    }
};

KAVO_TEST(TestInlineStatusBanner)
#include "TestInlineStatusBanner.moc"
