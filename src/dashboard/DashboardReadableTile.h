#pragma once

#include <QAccessible>
#include <QObject>

class QString;
class QWidget;

// A tile a keyboard or screen-reader user stops on to read what it shows: a Tab stop with its
// focus mark, heard by its accessible name (its title) and, as its description, the text it
// shows (a forecast, quotes, the next events), read as it lays out and as it takes the focus,
// so a reader walking the tiles hears it before any focus came. A tile that shows a
// control of its own (Retry, a permission button) is no stop itself: Tab goes to the control,
// and the tile is heard as the group around it, named by its title and described by its text;
// its own controls are described by that text too, so the message they act on is heard with them.
class DashboardReadableTile : public QObject
{
    Q_OBJECT
public:
    static void attach(QWidget* tile, int cornerRadius);

    // What a tile that takes the keys only to be read is heard as: a section of the dashboard,
    // neither a control nor a plain label.
    static constexpr QAccessible::Role kReadingRole = QAccessible::Section;

    // Reads `part` of a tile as `words` (its accessible name) in place of the texts it shows, as
    // for figures whose meaning the screen shows by their place ("20%" under a drop).
    static void readAs(QWidget* part, const QString& words);

    // The text `tile` shows, its labels' (or the words its parts are read as) in order, without
    // the one its name already says.
    static QString shownText(const QWidget* tile);
    // Whether `tile` shows a control the keys reach, which then takes the tile's place in Tab.
    static bool showsControl(const QWidget* tile);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    // A stop or a group, as its controls show or hide.
    void follow(QWidget* tile);
    static void describe(QWidget* tile);
    static void describeOwnControls(QWidget* tile, const QString& shown);
    bool m_group = false;
};
