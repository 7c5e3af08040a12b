#pragma once

#include <QLayout>
#include <QPointer>
#include <QWidget>

// Holds a widget's layout off while a batch of changes shows and hides its children. Each
// child shown lays out at once every layout above it that has a visible widget, up to the lane
// of cards; held, the layout only hears of the changes, and the layout request Qt posts then
// lays everything out once. Lets the layout go at the end of the scope, unless it was held
// before.
class KanbanCardLayoutHold
{
public:
    explicit KanbanCardLayoutHold(QWidget* widget) : m_layout(widget ? widget->layout() : nullptr)
    {
        m_held = m_layout && m_layout->isEnabled();
        if (m_held)
            m_layout->setEnabled(false);
    }
    ~KanbanCardLayoutHold()
    {
        if (m_held && m_layout)
            m_layout->setEnabled(true);
    }
    KanbanCardLayoutHold(const KanbanCardLayoutHold&) = delete;
    KanbanCardLayoutHold& operator=(const KanbanCardLayoutHold&) = delete;

private:
    QPointer<QLayout> m_layout;
    bool m_held = false;
};
