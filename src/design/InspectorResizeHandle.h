#pragma once

#include <QWidget>

#include <functional>
#include <optional>

// A thin transparent strip over the inspector's leading edge that shows the left-right resize
// cursor and reports a drag: its start, each move as the horizontal distance from the press in
// window coordinates (positive to the right), and its end. It knows nothing of widths.
class InspectorResizeHandle : public QWidget
{
    Q_OBJECT
public:
    InspectorResizeHandle(std::function<void()> onBegan, std::function<void(qreal)> onDragged,
        std::function<void()> onEnded, QWidget* parent = nullptr);

    // Replaces the callbacks; a drag in progress keeps its start.
    void setCallbacks(std::function<void()> onBegan, std::function<void(qreal)> onDragged, std::function<void()> onEnded);
    std::optional<qreal> dragStartX() const { return m_dragStartX; }

    static constexpr int handleWidth = 8;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    qreal windowX(const QMouseEvent* event) const;

    std::function<void()> m_onBegan;
    std::function<void(qreal)> m_onDragged;
    std::function<void()> m_onEnded;
    std::optional<qreal> m_dragStartX;
};
