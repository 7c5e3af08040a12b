#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QWidget;

// The control holding the keys may be deleted with the part it lies in (an inspector pane closed
// by Escape, a view rebuilt): Qt then leaves nothing in its window holding them, and what is
// typed next is lost. The keys go back where they were before: the field typed into last in that
// window that still shows (the typing is meant for it), else the control that had them last,
// else the window's first Tab stop. Focus cleared on purpose, or lost as the window goes
// inactive, stays as it is.
//
// A window that lost the keys to another (the settings window) remembers the control that had
// them, to give them back to as it is active again. Deleted meanwhile (a change of look rebuilds
// a reply's buttons), its successor is remembered instead: the same control made again in the
// same place (its class and name under the same named parts), else the nearest control that
// takes the keys in the part of the window that survived it, looked for once the rebuild's turns
// are over or as the window is active again, whichever comes first. Nothing is heard meanwhile:
// only the window taking the keys back tells of it, once.
class KeysOutliveTheirControl : public QObject
{
    Q_OBJECT
public:
    // Follows the application's focus, once; lives and goes with the application.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One widget of a remembered control's line, the control first, as it was when remembered.
    struct Step
    {
        QByteArray className;
        QString objectName;
        QString name;
        bool operator==(const Step&) const = default;
    };
    // The control a window that lost the keys remembers, and where it stood.
    struct Away
    {
        QPointer<QWidget> window;
        QPointer<QWidget> control;
        QList<QPointer<QWidget>> parents; // nearest first, the window last
        QList<Step> line;                 // the control, then its parents
        QPoint centre;                    // in the window
        QMetaObject::Connection watch;
    };

    using QObject::QObject;
    void follow(QWidget* old, QWidget* now);
    void handBack(const QPointer<QWidget>& window, const QPointer<QWidget>& lost);
    void rememberAway(QWidget* control);
    void forgetAway(const QWidget* window);
    void replaceAway(const QPointer<QWidget>& window);
    void giveToSuccessor(const QWidget* window);
    static QWidget* successor(const Away& away);

    // The controls that had the keys, the latest last.
    QList<QPointer<QWidget>> m_held;
    // One for each window that lost the keys to another.
    QList<Away> m_away;
};
