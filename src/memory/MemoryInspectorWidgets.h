#pragma once

#include "design/KavoTheme.h"

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QString>

#include <functional>

class QBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

// The building blocks of the memory inspector: its card, plain and link buttons, disclosure
// rows, content-unavailable states and text styles. Each block is drawn from the theme it is
// built with; the inspector builds its blocks again whenever the theme or its model changes.
namespace MemoryInspectorStyle {

enum class Font { title3, headline, body, bodyMedium, callout, subheadline, caption, captionSemibold, caption2, monoCaption2 };
enum class Tone { primary, secondary, tertiary };

QFont font(Font font);
QColor tone(const KavoTheme& theme, Tone tone);
// A wrapping, plain-text label (text from the backend is shown verbatim).
QLabel* text(const QString& text, Font font, const QColor& color, QWidget* parent = nullptr);
// The theme's colours on a widget's palette (window, inputs, text, buttons, selection), so the
// standard widgets inside follow the theme's appearance.
void applyThemePalette(QWidget* widget, const KavoTheme& theme);
// A symbol drawn at the height of a text style.
QPixmap symbolPixmap(const QString& symbol, const QColor& color, Font font);
// A symbol and a text on one row, in the text's font and colour.
QWidget* symbolLabel(const QString& symbol, const QString& text, Font font, const QColor& color, QWidget* parent = nullptr);

} // namespace MemoryInspectorStyle

// A rounded card behind one inspector section: the raised surface when the theme has surface
// colours, else a faint secondary fill, outlined by a faint stroke.
class MemoryInspectorCard : public QFrame
{
    Q_OBJECT
public:
    MemoryInspectorCard(const KavoTheme& theme, int padding, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_stroke;
    QVBoxLayout* m_column = nullptr;
};

// A rounded, faintly filled notice or a capsule; no stroke.
class MemoryInspectorTintedBox : public QFrame
{
    Q_OBJECT
public:
    MemoryInspectorTintedBox(const QColor& fill, qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    qreal m_radius;
};

// A borderless button that hosts any row of labels and calls its action on a click or on
// Space/Return while focused.
class MemoryInspectorPlainButton : public QFrame
{
    Q_OBJECT
public:
    explicit MemoryInspectorPlainButton(std::function<void()> action, QWidget* parent = nullptr);
    void click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_action;
};

// A row that shows or hides its content, collapsed at first.
class MemoryInspectorDisclosure : public QWidget
{
    Q_OBJECT
public:
    MemoryInspectorDisclosure(QWidget* label, const QColor& arrowColor, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return m_contentColumn; }
    bool isExpanded() const;
    void setExpanded(bool expanded);

private:
    QToolButton* m_toggle = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentColumn = nullptr;
};

// The system's "nothing to show" block: a symbol, a title and a description, centred.
QWidget* memoryInspectorUnavailableView(const KavoTheme& theme, const QString& symbol, const QString& title,
                                        const QString& description, QWidget* parent = nullptr);
