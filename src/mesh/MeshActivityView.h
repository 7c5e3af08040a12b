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

    PythonBackend* backend() const;
    void setBackend(PythonBackend* backend);

private:
    QPointer<PythonBackend> m_backend;
};
