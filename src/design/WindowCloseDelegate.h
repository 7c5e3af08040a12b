#pragma once

#include <QObject>

#include <functional>

// Installed on a window: saves its frame as it moves and resizes, and runs the close action
// exactly once when the window closes, whichever way it was closed.
class WindowCloseDelegate final : public QObject
{
    Q_OBJECT
public:
    WindowCloseDelegate(std::function<void()> onClose, std::function<void()> onFrameChange, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const std::function<void()> m_onClose;
    const std::function<void()> m_onFrameChange;
    bool m_closed = false;
};
