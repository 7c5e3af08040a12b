#include "design/TabularDigits.h"

#include "design/KavoFonts.h"

#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cmath>

namespace TabularDigits {

bool hasEqualDigitAdvances(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(digit)) - zero) > 0.01)
            return false;
    }
    return true;
}

namespace {

QFont tabularDigitsFallback(const QFont& font)
{
    const QStringList families = {QStringLiteral("sans-serif"), QStringLiteral("DejaVu Sans"),
                                  QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans")};
    for (const QString& family : families) {
        QFont candidate = font;
        candidate.setFamilies({family});
        if (hasEqualDigitAdvances(candidate))
            return candidate;
    }
    // Every digit of a fixed-pitch face has the one advance.
    QFont fixed = KavoFonts::monospaced();
    fixed.setWeight(font.weight());
    fixed.setItalic(font.italic());
    if (font.pixelSize() > 0)
        fixed.setPixelSize(font.pixelSize());
    else
        fixed.setPointSizeF(font.pointSizeF());
    return fixed;
}

} // namespace

QFont font(const QFont& font)
{
    // Measured once per face, size and weight (labels ask for the same few many times).
    static QHash<QString, QFont> chosen;
    const QString key = font.key();
    const auto found = chosen.constFind(key);
    if (found != chosen.constEnd())
        return found.value();
    const QFont result = hasEqualDigitAdvances(font) ? font : tabularDigitsFallback(font);
    chosen.insert(key, result);
    return result;
}

void apply(QWidget* widget)
{
    widget->setFont(font(widget->font()));
}

} // namespace TabularDigits
