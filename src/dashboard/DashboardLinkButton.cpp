#include "dashboard/DashboardLinkButton.h"

#include "design/WidgetPalette.h"

#include <QPushButton>

QPushButton* makeDashboardLinkButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void styleDashboardLinkButton(QPushButton* button, const QFont& font, const QColor& color)
{
    button->setFont(font);
    setTextColor(button, color);
}
