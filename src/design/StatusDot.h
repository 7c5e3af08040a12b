#pragma once

#include <QColor>
#include <QWidget>

// A small filled circle in one colour, the dot that shows a state beside a row or a title.
class StatusDot : public QWidget
{
    Q_OBJECT
public:
    StatusDot(const QColor& color, int diameter, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};
