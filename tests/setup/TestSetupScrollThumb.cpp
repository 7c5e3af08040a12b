#include "design/ApplicationPalette.h"
#include "design/ColorContrast.h"
#include "design/ThemeLookup.h"
#include "setup/SetupEnvironmentChecks.h"
#include "setup/SetupWelcomeScreen.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include <optional>

namespace {

// Reads the option the bar paints itself with.
class PaintedBar : public QScrollBar
{
public:
    using QScrollBar::initStyleOption;
};

QStyleOptionSlider paintedOption(QScrollBar* bar)
{
    QStyleOptionSlider option;
    static_cast<PaintedBar*>(bar)->initStyleOption(&option);
    return option;
}

QRect barPart(QScrollBar* bar, QStyle::SubControl part)
{
    const QStyleOptionSlider option = paintedOption(bar);
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// The thumb as the eye finds it in the drawn bar: the run of the groove's middle column that
// stands out from the groove's bare ends; none when nothing stands out.
std::optional<std::pair<int, int>> drawnThumb(QScrollBar* bar)
{
    const QImage image = bar->grab().toImage().scaled(bar->size());
    const QRect groove = barPart(bar, QStyle::SC_ScrollBarGroove);
    const QRect slider = barPart(bar, QStyle::SC_ScrollBarSlider);
    const int x = groove.center().x();
    // The groove's bare part: its larger end outside the slider.
    const int bareY = slider.top() - groove.top() > groove.bottom() - slider.bottom() ? (groove.top() + slider.top()) / 2
                                                                                     : (slider.bottom() + groove.bottom()) / 2;
    const QColor bare = image.pixelColor(x, bareY);
    int first = -1;
    int last = -1;
    for (int y = groove.top(); y <= groove.bottom(); ++y) {
        if (ColorContrast::ratio(image.pixelColor(x, y), bare) >= 2.0) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    if (first < 0)
        return std::nullopt;
    return std::make_pair(first, last);
}

} // namespace

// A setup screen's scroll bar shows, to the eye, where its body is scrolled and how much of it
// is in view, and the wheel scrolls the body.
class TestSetupScrollThumb : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { ApplicationPalette::restore(); }

    void theDrawnThumbFollowsTheBodyAndTheWheel_data()
    {
        QTest::addColumn<KavoAppearance>("appearance");
        QTest::newRow("light") << KavoAppearance::Light;
        QTest::newRow("dark") << KavoAppearance::Dark;
    }

    void theDrawnThumbFollowsTheBodyAndTheWheel()
    {
        QFETCH(KavoAppearance, appearance);
        ApplicationPalette::apply(appearance, ThemeLookup::currentTheme().accent.base);
        SetupEnvironmentChecks checks;
        checks.setAvailableBytesForTesting(std::optional<qint64>(SetupEnvironmentChecks::kLowStorageBytes));
        SetupWelcomeScreen screen(&checks);
        // A short window: the body a little taller than its view.
        screen.resize(680, 560);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("SetupScreenScroll"));
        QVERIFY(scroll);
        QScrollBar* bar = scroll->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->maximum() > 0, 10000);
        QCOMPARE(bar->value(), 0);

        // The slider's place and length follow the value and the share in view.
        const QRect groove = barPart(bar, QStyle::SC_ScrollBarGroove);
        QRect slider = barPart(bar, QStyle::SC_ScrollBarSlider);
        QCOMPARE(slider.top(), groove.top());
        const int expectedLength = groove.height() * bar->pageStep() / (bar->maximum() - bar->minimum() + bar->pageStep());
        QVERIFY2(qAbs(slider.height() - expectedLength) <= 2, qPrintable(QStringLiteral("%1 against %2").arg(slider.height()).arg(expectedLength)));

        // What is drawn stands out where the slider is, not in the groove's bare part.
        std::optional<std::pair<int, int>> drawn = drawnThumb(bar);
        QVERIFY2(drawn, "no thumb stands out from its groove");
        QVERIFY(drawn->first <= slider.top() + 4);
        QVERIFY(drawn->second >= slider.bottom() - 4 && drawn->second <= slider.bottom());

        // The wheel over the body scrolls it to its end, and the drawn thumb goes with it.
        const QPoint over = scroll->viewport()->rect().center();
        QWheelEvent wheel(over, scroll->viewport()->mapToGlobal(over), QPoint(), QPoint(0, -120 * 5), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), bar->maximum(), 10000);
        QCOMPARE(scroll->widget()->y(), -bar->value());
        slider = barPart(bar, QStyle::SC_ScrollBarSlider);
        QCOMPARE(slider.bottom(), groove.bottom());
        drawn = drawnThumb(bar);
        QVERIFY2(drawn, "no thumb stands out from its groove");
        QVERIFY(drawn->first >= slider.top() && drawn->first <= slider.top() + 4);
        QVERIFY(drawn->second >= slider.bottom() - 4);
    }

    // The buttons stay pinned under the body: while the body scrolls, a line above them ends its
    // scroll bar, and with room for the whole body there is neither.
    void aScrollingBodyEndsAtALine_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("short window") << 560 << true;
        QTest::newRow("tall window") << 1600 << false;
    }
    void aScrollingBodyEndsAtALine()
    {
        QFETCH(int, height);
        QFETCH(bool, scrolls);
        SetupEnvironmentChecks checks;
        SetupWelcomeScreen screen(&checks);
        screen.resize(680, height);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("SetupScreenScroll"));
        auto* divider = screen.findChild<QWidget*>(QStringLiteral("SetupScreenPinnedDivider"));
        QVERIFY(scroll && divider);
        QScrollBar* bar = scroll->verticalScrollBar();
        QTRY_COMPARE(bar->isVisible(), scrolls);
        QTRY_COMPARE(divider->isVisible(), scrolls);
        if (!scrolls)
            return;
        const int barBottom = bar->mapTo(&screen, QPoint(0, bar->height())).y();
        QVERIFY2(qAbs(divider->geometry().top() - barBottom) <= 2,
                 qPrintable(QStringLiteral("bar to y %1, line at y %2").arg(barBottom).arg(divider->geometry().top())));
        auto* button = screen.findChild<QWidget*>(QStringLiteral("UseRecommendedSettings"));
        QVERIFY(button && button->mapTo(&screen, QPoint(0, 0)).y() > divider->geometry().bottom());
    }
};

KAVO_TEST(TestSetupScrollThumb)
#include "TestSetupScrollThumb.moc"
