#pragma once

#include "design/MotionAnimation.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

// A symbol image in one colour that can pulse (its opacity swinging on the shared frame clock)
// while work runs and motion is allowed, and that replays the state-pill change (old glyph
// shrinks and fades, new one grows in; a cross-fade when motion is suppressed) whenever its
// change value moves. It paints that change itself: the panel's failure shake is a graphics
// effect on an ancestor, and Qt does not render a graphics effect nested inside another.
class SymbolPulseView : public QWidget
{
    Q_OBJECT
public:
    explicit SymbolPulseView(int pixelSize, QWidget* parent = nullptr);

    void setSymbol(const QString& symbolName, const QColor& color);
    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    // Asks for the pulse; it runs only while motion is allowed.
    void setPulsing(bool pulsing);
    bool isPulsing() const { return m_pulsing; }
    bool isAnimating() const;
    // A value unequal to the last one replays the change; the first value only records it.
    void setChangeValue(const QString& value);
    std::optional<MotionAnimation> lastChangeAnimation() const { return m_lastChange; }
    bool lastChangeReplaced() const { return m_replace; }
    double changeProgress() const { return m_changeProgress; }
    // The pulse's opacity at `seconds` since 2001: 1 → 0.35 → 1 each second.
    static double pulseOpacityAt(double seconds);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshAnimation();

    int m_size;
    QString m_symbol;
    QColor m_color;
    bool m_pulsing = false;
    std::optional<QString> m_changeValue;
    QString m_oldSymbol;
    QColor m_oldColor;
    QString m_shownSymbol;
    QColor m_shownColor;
    double m_changeProgress = 1;
    bool m_replace = false;
    std::optional<MotionAnimation> m_lastChange;
    QPointer<QVariantAnimation> m_change;
};
