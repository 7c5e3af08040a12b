#include "kanban/KanbanPalette.h"

namespace KanbanPalette {

QColor gray(KavoAppearance appearance)
{
    return appearance == KavoAppearance::Dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
}

QColor indigo(KavoAppearance appearance)
{
    return appearance == KavoAppearance::Dark ? QColor(94, 92, 230) : QColor(88, 86, 214);
}

QColor yellow(KavoAppearance appearance)
{
    return appearance == KavoAppearance::Dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
}

QColor priority(qint64 priority, KavoAppearance appearance)
{
    if (priority <= 1)
        return KavoSystemColors::red(appearance);
    if (priority <= 3)
        return KavoSystemColors::orange(appearance);
    if (priority <= 5)
        return KavoSystemColors::blue(appearance);
    return gray(appearance);
}

QString chipStyleSheet(const QColor& text, const QColor& fill, int horizontalPadding)
{
    return QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: 7px; padding: 1px %6px; }")
        .arg(text.name(QColor::HexArgb))
        .arg(fill.red())
        .arg(fill.green())
        .arg(fill.blue())
        .arg(fill.alphaF())
        .arg(horizontalPadding);
}

QColor tertiary(const QColor& secondaryInk)
{
    QColor color = secondaryInk;
    color.setAlphaF(float(secondaryInk.alphaF() * 0.6));
    return color;
}

} // namespace KanbanPalette
