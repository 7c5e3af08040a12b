#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// The control holding the keys may be deleted with the part it lies in (an inspector pane closed
// by Escape, a view rebuilt): Qt then leaves nothing in its window holding them, and what is
// typed next is lost. The keys go back where they were before: the field typed into last in that
// window that still shows (the typing is meant for it), else the control that had them last,
// else the window's first Tab stop. Focus cleared on purpose, or lost as the window goes
// inactive, stays as it is.
class KeysOutliveTheirControl : public QObject
{
    Q_OBJECT
public:
    // Follows the application's focus, once; lives and goes with the application.
    static void install();

private:
    using QObject::QObject;
    void follow(QWidget* old, QWidget* now);
    void handBack(const QPointer<QWidget>& window, const QPointer<QWidget>& lost);

    // The controls that had the keys, the latest last.
    QList<QPointer<QWidget>> m_held;
};
