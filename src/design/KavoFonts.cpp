#include "design/KavoFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include <algorithm>

namespace KavoFonts {

QFont monospaced()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontInfo(font).fixedPitch())
        return font;
    const QStringList families = QFontDatabase::families();
    const auto fixed = std::find_if(families.begin(), families.end(),
                                    [](const QString& family) { return QFontDatabase::isFixedPitch(family); });
    if (fixed != families.end())
        font.setFamilies({*fixed});
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFixedPitch(true);
    return font;
}

namespace {
QFont scaled(const QFont& body, qreal factor, bool semibold)
{
    QFont font = body;
    font.setPointSizeF(body.pointSizeF() * factor);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}
} // namespace

QFont callout(const QFont& body, bool semibold)
{
    return scaled(body, 0.92, semibold);
}

QFont caption(const QFont& body, bool semibold)
{
    return scaled(body, 0.83, semibold);
}

QFont caption2(const QFont& body)
{
    return scaled(body, 0.77, false);
}

QFont withPixelSize(const QFont& base, int pixelSize, bool semibold)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace KavoFonts
