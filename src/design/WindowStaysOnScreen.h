#pragma once

#include <QObject>

class QWidget;

// Keeps a top-level window inside its screen's free area when it grows by itself (a larger minimum
// width after a workspace change): the window slides back instead of running off the screen's edge.
class WindowStaysOnScreen : public QObject
{
    Q_OBJECT
public:
    explicit WindowStaysOnScreen(QWidget* window);

    // Where a frame `frame` goes to lie inside `area`; unchanged when it already does or cannot fit.
    static QPoint placedInside(const QRect& frame, const QRect& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
};
