#include "app/PythonBackend.h"

namespace {
QPointer<PythonBackend>& currentInstance()
{
    static QPointer<PythonBackend> instance;
    return instance;
}
} // namespace

PythonBackend::PythonBackend(quint16 port, QObject* parent)
    : QObject(parent)
    , m_port(port)
{
    currentInstance() = this;
}

PythonBackend::~PythonBackend() = default;

PythonBackend* PythonBackend::current()
{
    return currentInstance().data();
}

void PythonBackend::start() {}
void PythonBackend::stop() {}
