#pragma once

#include "app/TrustSeverity.h"
#include "design/KavoTheme.h"

#include <QColor>
#include <QFont>
#include <QWidget>

class QHBoxLayout;
class QLabel;

// The full-width frame of one strip of the chat view's strip column: a horizontal row with its
// padding, filled with a status colour at a given opacity (none for a plain row). It enters and
// leaves with an opacity fade; `isPresented` is the state it is heading for.
class StatusStripFrame : public QWidget
{
    Q_OBJECT
public:
    // The fade's running time under the current motion settings.
    static int fadeDurationMs();

    StatusStripFrame(int horizontalPadding, int verticalPadding, int spacing, QWidget* parent = nullptr);

    QHBoxLayout* row() const { return m_row; }
    void setPadding(int horizontal, int vertical);
    // The background: `tone` at `opacity`; an invalid colour draws nothing.
    void setFill(const QColor& tone, double opacity);
    void setCornerRadius(qreal radius) { m_radius = radius; update(); }
    QColor fillColor() const { return m_fill; }

    // Fades in or out; a strip that already heads for the state is left alone.
    void present(bool shown);
    bool isPresented() const { return m_presented; }

    // The shared type scale and glyphs of the strips.
    static QFont captionFont(const QFont& base, bool semibold = false);
    static QFont caption2Font(const QFont& base);
    static QString symbolName(TrustSeverity severity);
    static QColor tone(const KavoTheme& theme, TrustSeverity severity);
    // A label showing `symbol` tinted with `color` at the height of `font`.
    static void setSymbol(QLabel* label, const QString& symbol, const QColor& color, const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_row = nullptr;
    QColor m_fill;
    qreal m_radius = 0;
    bool m_presented = false;
};
