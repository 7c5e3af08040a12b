#pragma once

#include <QWidget>

// An area that moves its window when dragged, through the window system's own move. A double
// click is two presses: each starts a move; nothing maximises or minimises the window.
class WindowDragArea : public QWidget
{
    Q_OBJECT
public:
    explicit WindowDragArea(QWidget* parent = nullptr);

    // How many window moves this area started (tests).
    int dragsStarted() const { return m_dragsStarted; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_dragsStarted = 0;
};
