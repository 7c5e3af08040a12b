#pragma once

#include <QObject>

class QWidget;

// A tile a keyboard or screen-reader user stops on to read what it shows: a Tab stop with its
// focus mark, heard by its accessible name (its title) and, as its description, the text it
// shows when it takes the focus (a forecast, quotes, the next events).
class DashboardReadableTile : public QObject
{
    Q_OBJECT
public:
    static void attach(QWidget* tile, int cornerRadius);

    // The text `tile` shows, its labels' in order, without the one its name already says.
    static QString shownText(const QWidget* tile);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
