#include "kanban/KanbanViewModel.h"

#include "app/PythonBackend.h"

KanbanViewModel::KanbanViewModel(QObject* parent)
    : QObject(parent)
{
}

void KanbanViewModel::start(PythonBackend* backend)
{
    if (m_active && m_backend == backend)
        return;
    stop();
    m_backend = backend;
    setActive(backend != nullptr);
}

void KanbanViewModel::stop()
{
    setActive(false);
}

void KanbanViewModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged(active);
}
