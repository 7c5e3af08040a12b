#pragma once

#include <QObject>
#include <QPointer>

class PythonBackend;

// The kanban board's model. Holds whether it is connected to a backend; the board's data, stream
// and health polling hang off start() and stop().
class KanbanViewModel : public QObject
{
    Q_OBJECT
public:
    explicit KanbanViewModel(QObject* parent = nullptr);

    // Connects to `backend`; on the backend it is already active on, it only re-arms.
    void start(PythonBackend* backend);
    // Marks the model inactive and drops its work.
    void stop();

    bool isActive() const { return m_active; }
    PythonBackend* backend() const { return m_backend; }

signals:
    void activeChanged(bool active);

private:
    void setActive(bool active);

    QPointer<PythonBackend> m_backend;
    bool m_active = false;
};
