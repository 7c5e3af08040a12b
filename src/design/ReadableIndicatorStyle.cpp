#include "design/ReadableIndicatorStyle.h"

#include "design/ColorContrast.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

void ReadableIndicatorStyle::install()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || qobject_cast<ReadableIndicatorStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new ReadableIndicatorStyle(QApplication::style()->name()));
}

QColor ReadableIndicatorStyle::outlineOn(const QColor& window)
{
    // As far from the window as text, so it still stands 3:1 on the panels drawn over it.
    return ColorContrast::readableOn(window, window, ColorContrast::kBodyText);
}

void ReadableIndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                           const QWidget* widget) const
{
    if (element == PE_PanelButtonCommand && !(option->state & State_Enabled)) {
        // A disabled button lies flat: a faint outline without the raised face it has when it
        // can be pressed.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        const QColor window = option->palette.window().color();
        painter->setPen(QPen(ColorContrast::readableOn(window, window, 1.6), 1));
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 1.5, -1.5, -0.5), 2, 2);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    // A focused indicator is already outlined in the accent; a ticked one keeps its box around
    // the tick.
    if (!indicator || !(option->state & State_Enabled) || (option->state & State_HasFocus))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(outlineOn(option->palette.window().color()), 1));
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (element == PE_IndicatorRadioButton)
        painter->drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    else
        painter->drawRoundedRect(box, 2, 2);
    painter->restore();
}

void ReadableIndicatorStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                         const QWidget* widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element != CE_ProgressBarGroove || !(option->state & State_Enabled))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(outlineOn(option->palette.window().color()), 1));
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter->restore();
}
