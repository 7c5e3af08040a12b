#pragma once

#include <functional>

class QLayout;
class QObject;

// Takes every item out of `layout`. Widgets are hidden at once and deleted later, since a click
// on one of them may be what asked for the rebuild.
void clearLayoutLater(QLayout* layout);

// Coalesces rebuild requests into one call on the next turn of the event loop, for the same
// reason: the click that asked must end before the rows it came from go.
class NextTurnRebuild
{
public:
    NextTurnRebuild(QObject* owner, std::function<void()> rebuild);
    void schedule();

private:
    QObject* m_owner;
    std::function<void()> m_rebuild;
    bool m_pending = false;
};
