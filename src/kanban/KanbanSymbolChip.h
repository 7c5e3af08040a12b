#pragma once

#include "design/MotionAnimation.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

// A capsule of a symbol and a short text in one colour (the drawer's kind and status chips). A new
// symbol replaces the old one by shrinking it away and growing in; a new text cross-fades.
class KanbanSymbolChip : public QWidget
{
    Q_OBJECT
public:
    KanbanSymbolChip(int horizontalPadding, int verticalPadding, int spacing, QWidget* parent = nullptr);

    // Changes the content; `motion` animates the change, none (or the first content) sets it at once.
    void setContent(const QString& symbol, const QString& text, const QColor& color, double fillOpacity,
                    const std::optional<MotionAnimation>& motion);
    void setFonts(const QFont& symbolFont, const QFont& textFont);

    const QString& symbol() const { return m_symbol; }
    const QString& text() const { return m_text; }
    const QColor& color() const { return m_color; }
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int symbolSize() const;

    int m_horizontalPadding;
    int m_verticalPadding;
    int m_spacing;
    QFont m_textFont;
    QString m_symbol;
    QString m_text;
    QString m_previousSymbol;
    QString m_previousText;
    QColor m_color;
    double m_fillOpacity = 0.2;
    double m_progress = 1.0;
    QVariantAnimation* m_animation = nullptr;
};
