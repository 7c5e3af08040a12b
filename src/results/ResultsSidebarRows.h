#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <optional>

// One clickable row of the Results catalog (a project or a revision): its whole rectangle takes
// the click with the keyboard modifiers held, a right click asks for its menu, and a highlighted
// row is drawn on the accent colour at 12 %.
class ResultsSidebarClickRow : public QWidget
{
    Q_OBJECT
public:
    explicit ResultsSidebarClickRow(QWidget* parent = nullptr);

    void setHighlight(const std::optional<QColor>& fill);
    bool isHighlighted() const { return m_fill.has_value(); }

    // Space or Return on a focused row: a plain click.
    void activate() { emit clicked(Qt::NoModifier); }

signals:
    void clicked(Qt::KeyboardModifiers modifiers);
    void menuRequested(const QPoint& globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_fill;
    bool m_pressed = false;
};

// The capsule badge of the catalog ("This chat", "Latest"): caption-2 medium text on the accent
// colour at 12 %.
class ResultsSidebarBadge : public QLabel
{
    Q_OBJECT
public:
    ResultsSidebarBadge(const QString& text, const QColor& accent, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_accent;
};

