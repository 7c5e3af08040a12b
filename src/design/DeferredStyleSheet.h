#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

// A style sheet for a part of a widget hidden at start, set once the widget calls `apply()`
// (from its showEvent, and from its size hints where the sheet changes a size) and at once from
// then on: the first sheet of the process brings Qt's style-sheet engine into memory, which the
// widget need not bring before it is seen or laid out.
class DeferredStyleSheet
{
public:
    void set(QWidget* part, const QString& sheet);
    void apply() const;

private:
    QPointer<QWidget> m_part;
    QString m_sheet;
    mutable bool m_due = false;
};
