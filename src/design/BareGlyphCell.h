#pragma once

#include <QWidget>

// A 28-point square around one glyph control on the bare canvas: a rounded square (radius 7) of
// the primary colour at 0.09 opacity while the pointer is over it, nothing otherwise. The whole
// square is the hit area.
class BareGlyphCell : public QWidget
{
    Q_OBJECT
public:
    explicit BareGlyphCell(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    bool hovering() const { return m_hovering; }

    static constexpr int cellSize = 28;
    static constexpr qreal cornerRadius = 7;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content;
    bool m_hovering = false;
};
