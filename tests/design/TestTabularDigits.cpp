#include "design/KavoFonts.h"
#include "design/TabularDigits.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QTest>

namespace {

// The widest and narrowest digit advance of a font, in pixels.
std::pair<qreal, qreal> digitAdvanceSpread(const QFont& font)
{
    const QFontMetricsF metrics(font);
    qreal narrowest = 1e9, widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const qreal advance = metrics.horizontalAdvance(QLatin1Char(digit));
        narrowest = std::min(narrowest, advance);
        widest = std::max(widest, advance);
    }
    return {narrowest, widest};
}

} // namespace

// Figures that change in place keep one width per digit: the application's own fonts, and a
// face with proportional digits replaced by one whose digits are tabular.
class TestTabularDigits : public QObject
{
    Q_OBJECT

private slots:
    void figuresHaveEqualDigitAdvances_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        for (int size : {KavoFonts::kCaption2PixelSize, KavoFonts::kCaptionPixelSize, KavoFonts::kBodyPixelSize, 20, 44}) {
            for (int weight : {int(QFont::Light), int(QFont::Normal), int(QFont::Medium), int(QFont::DemiBold)})
                QTest::addRow("%d px, weight %d", size, weight) << size << weight;
        }
    }

    void figuresHaveEqualDigitAdvances()
    {
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        QFont base = KavoFonts::withPixelSize(QApplication::font(), pixelSize);
        base.setWeight(QFont::Weight(weight));
        const QFont figures = TabularDigits::font(base);
        const auto [narrowest, widest] = digitAdvanceSpread(figures);
        QVERIFY2(widest - narrowest <= 0.01, qPrintable(QFontInfo(figures).family()));
        // Size and weight are kept.
        QCOMPARE(figures.pixelSize(), pixelSize);
        QCOMPARE(figures.weight(), QFont::Weight(weight));
        // A face whose digits are already tabular is kept as it is.
        if (TabularDigits::hasEqualDigitAdvances(base))
            QCOMPARE(figures, base);
    }

    void proportionalDigitsAreReplaced()
    {
        // EB Garamond's default figures are old-style and proportional.
        if (!QFontDatabase::families().contains(QStringLiteral("EB Garamond")))
            QSKIP("EB Garamond is not installed");
        QFont garamond(QStringLiteral("EB Garamond"));
        garamond.setPixelSize(KavoFonts::kCaptionPixelSize + 10);
        garamond.setWeight(QFont::DemiBold);
        QVERIFY(!TabularDigits::hasEqualDigitAdvances(garamond));
        const QFont figures = TabularDigits::font(garamond);
        QVERIFY(TabularDigits::hasEqualDigitAdvances(figures));
        QCOMPARE(figures.pixelSize(), garamond.pixelSize());
        QCOMPARE(figures.weight(), QFont::DemiBold);

        // A label's "12.3% CPU" and "88.8% CPU" then take the same width.
        QLabel label;
        label.setFont(garamond);
        TabularDigits::apply(&label);
        const QFontMetricsF metrics(label.font());
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("11.1% CPU")), metrics.horizontalAdvance(QStringLiteral("88.0% CPU")));
    }
};

KAVO_TEST(TestTabularDigits)
#include "TestTabularDigits.moc"
