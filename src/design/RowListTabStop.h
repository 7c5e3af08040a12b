#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QKeyEvent;
class QWidget;

// Makes the rows of a list built of widgets (feed rows, catalogue rows, cards) one Tab stop, as a
// list view is: Tab and Shift+Tab land on the current row (the one last focused, else the first),
// and Up, Down, Home and End move the focus to another row, each heard as that row taking the
// focus; the controls inside a row are Tab stops while it is the current one. Only shown, enabled
// rows count. A screen reader hears the list as a list of that name (or in the role given: a row
// of tabs).
class RowListTabStop : public QObject
{
    Q_OBJECT
public:
    using Rows = std::function<QList<QWidget*>()>;

    // `list` holds the rows; `rows` answers them in reading order, asked as they are needed. It
    // lives and goes with `list`; rows made or shown later are followed by themselves.
    static RowListTabStop* keep(QWidget* list, const QString& name, Rows rows, QAccessible::Role role = QAccessible::List);
    static RowListTabStop* of(const QWidget* list);

    // The row Tab lands on, null while the list has none.
    QWidget* stop() const;
    // Makes `row` the one Tab lands on (a row opened elsewhere, a row rebuilt in another's place).
    void setCurrent(QWidget* row);
    // Gives the Tab stop to the current row again; the list calls it by itself when its layout
    // changes.
    void placeStop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RowListTabStop(QWidget* list, Rows rows);
    QList<QWidget*> reachable() const;
    QWidget* rowHolding(QWidget* widget) const;
    bool move(const QKeyEvent& key);

    QWidget* m_list;
    Rows m_rows;
    QPointer<QWidget> m_current;
};
