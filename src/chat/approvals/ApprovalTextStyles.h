#pragma once

#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QWidget>

// The desktop's text styles and hierarchical colours as the approval views use them (these
// views follow the platform's look, not the theme tokens).
namespace ApprovalTextStyles {

inline QFont sized(qreal delta, QFont::Weight weight = QFont::Normal, bool monospaced = false)
{
    QFont font = monospaced ? KavoFonts::monospaced() : QApplication::font();
    const qreal base = QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10.0;
    font.setPointSizeF(std::max(6.0, base + delta));
    font.setWeight(weight);
    return font;
}

inline QFont headline() { return sized(1.5, QFont::DemiBold); }
inline QFont body() { return sized(0); }
inline QFont callout(QFont::Weight weight = QFont::Normal, bool mono = false) { return sized(-0.5, weight, mono); }
inline QFont subheadline(QFont::Weight weight = QFont::Normal) { return sized(-1, weight); }
inline QFont caption(QFont::Weight weight = QFont::Normal, bool mono = false) { return sized(-1.5, weight, mono); }
inline QFont caption2(QFont::Weight weight = QFont::Normal, bool mono = false) { return sized(-2, weight, mono); }

inline QColor primary(const QWidget* widget) { return widget->palette().color(QPalette::WindowText); }
inline QColor secondary(const QWidget* widget)
{
    QColor color = primary(widget);
    color.setAlphaF(0.62);
    return color;
}
inline QColor tertiary(const QWidget* widget)
{
    QColor color = primary(widget);
    color.setAlphaF(0.36);
    return color;
}
inline QColor orange() { return QColor(255, 149, 0); }

// A label for text from the agent or backend: plain text, never HTML.
inline QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent, bool selectable = false)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setWordWrap(true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// A symbol as a label; the glyph stands in when no icon of that name is available.
inline QLabel* symbolLabel(const QString& symbol, const QString& glyph, const QColor& color, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const QPixmap pixmap = SymbolIcon::pixmap(symbol, color, QFontMetrics(font).height(), parent->devicePixelRatioF());
    if (!pixmap.isNull()) {
        label->setPixmap(pixmap);
    } else {
        label->setTextFormat(Qt::PlainText);
        label->setText(glyph);
        label->setFont(font);
        ::setTextColor(label, color);
    }
    return label;
}

} // namespace ApprovalTextStyles
