#pragma once

#include <QPointer>
#include <QWidget>

class PythonBackend;

// The mesh activity pane. For now a titled placeholder; the backend is what its host places
// around it.
class MeshActivityView : public QWidget
{
    Q_OBJECT
public:
    explicit MeshActivityView(QWidget* parent = nullptr);

    PythonBackend* backend() const { return m_backend; }
    void setBackend(PythonBackend* backend) { m_backend = backend; }

private:
    QPointer<PythonBackend> m_backend;
};
