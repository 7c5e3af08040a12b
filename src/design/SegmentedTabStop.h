#pragma once

#include <QHash>
#include <QObject>

class QAbstractButton;
class QButtonGroup;
class QKeyEvent;

// Makes the joined choices of a segmented picker one Tab stop, as a group of radio buttons is:
// Tab and Shift+Tab land on the chosen segment (on the first one shown while none is chosen),
// and Left, Right, Up and Down move to the neighbouring segment, choosing it when the one left
// was chosen. Only shown, enabled segments count. A screen reader hears them as radio buttons.
class SegmentedTabStop : public QObject
{
    Q_OBJECT
public:
    // Gives `group`'s buttons (all added by now) that behaviour; it lives and goes with the group.
    static void keep(QButtonGroup* group);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SegmentedTabStop(QButtonGroup* group);
    void watch();
    void placeStop();
    bool moveFrom(QAbstractButton* from, const QKeyEvent& key);
    QList<QAbstractButton*> reachable() const;

    QButtonGroup* m_group;
    // The buttons' own focus policies, before any stop was placed.
    QHash<QAbstractButton*, Qt::FocusPolicy> m_policies;
};
