#include "kanban/KanbanCardLayout.h"

const KanbanCardLayout::Heights& KanbanCardLayout::heightsFor(int width) const
{
    for (const Heights& known : std::as_const(m_heights)) {
        if (known.width == width)
            return known;
    }
    ++m_measureCount;
    if (m_heights.size() == kRememberedWidths)
        m_heights.removeFirst();
    m_heights.append({width, QVBoxLayout::heightForWidth(width), 0});
    // The box's minimum asks its height again first, which the entry now answers.
    const int minimumHeight = QVBoxLayout::minimumHeightForWidth(width);
    m_heights.last().minimumHeight = minimumHeight;
    return m_heights.constLast();
}

int KanbanCardLayout::heightForWidth(int width) const
{
    return hasHeightForWidth() ? heightsFor(width).height : -1;
}

int KanbanCardLayout::minimumHeightForWidth(int width) const
{
    return hasHeightForWidth() ? heightsFor(width).minimumHeight : -1;
}

void KanbanCardLayout::invalidate()
{
    m_heights.clear();
    QVBoxLayout::invalidate();
}
