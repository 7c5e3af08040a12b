#include "window/ContentView.h"

#include "app/PythonBackend.h"
#include "window/BackendStatusView.h"

QWidget* ContentView::backendStartingView()
{
    m_backendStatusView->showStarting();
    return m_backendStatusView;
}

QWidget* ContentView::backendFailedView(const QString& message)
{
    m_backendStatusView->showFailure(message, m_backend ? m_backend->lastStderr() : QString());
    return m_backendStatusView;
}
