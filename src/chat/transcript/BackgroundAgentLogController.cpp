#include "chat/transcript/BackgroundAgentLogController.h"

#include "app/BackendEndpointCalls.h"
#include "chat/engine/BackgroundAgentLogModel.h"
#include "chat/transcript/BackgroundAgentLogView.h"
#include "design/SavedWindowFrame.h"
#include "design/WindowCloseDelegate.h"
#include "design/WindowFrameAutosaveModifier.h"

#include <QCoreApplication>
#include <QRect>
#include <QSize>
#include <QEvent>
#include <QVBoxLayout>

namespace {

QPointer<BackgroundAgentLogController>& currentLogController()
{
    static QPointer<BackgroundAgentLogController> controller;
    return controller;
}

} // namespace

BackgroundAgentLogController::BackgroundAgentLogController(BackendEndpoint* backend, QObject* parent)
    : QObject(parent)
    , m_model(new BackgroundAgentLogModel(backend, this))
{
}

BackgroundAgentLogController::~BackgroundAgentLogController()
{
    if (m_window)
        delete m_window.data();
}

BackgroundAgentLogController* BackgroundAgentLogController::current()
{
    return currentLogController().data();
}

void BackgroundAgentLogController::show(PythonBackend* backend, std::function<void()> onClose)
{
    show(static_cast<BackendEndpoint*>(backend ? endpointOf(backend) : nullptr), std::move(onClose));
}

void BackgroundAgentLogController::show(BackendEndpoint* backend, std::function<void()> onClose)
{
    if (BackgroundAgentLogController* previous = current()) {
        if (QWidget* window = previous->window())
            window->close(); // the previous window's close action runs as usual
    }
    auto* controller = new BackgroundAgentLogController(backend, QCoreApplication::instance());
    currentLogController() = controller;
    controller->present(std::move(onClose));
}

void BackgroundAgentLogController::present(std::function<void()> onClose)
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QString::fromLatin1(frameAutosaveName));
    window->setWindowTitle(tr("Background Agent Log"));
    window->setMinimumSize(minimumWidth, minimumHeight);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new BackgroundAgentLogView(m_model, [self = QPointer(this)] {
        if (self)
            self->closeWindow();
    }, window);
    layout->addWidget(view);

    window->resize(defaultWidth, defaultHeight);
    if (const std::optional<QRect> screen = WindowFrameAutosaveModifier::primaryAvailableFrame())
        window->move(screen->center() - QPoint(defaultWidth / 2, defaultHeight / 2));
    // A frame saved earlier replaces the centred one.
    SavedWindowFrame::restore(window, QString::fromLatin1(frameAutosaveName), QSize(minimumWidth, minimumHeight));

    m_closeDelegate = new WindowCloseDelegate(
        [self = QPointer(this), onClose = std::move(onClose)] {
            if (onClose)
                onClose();
            if (self)
                self->windowClosed();
        },
        [self = QPointer(this)] {
            if (self)
                self->saveFrame();
        },
        this);
    window->installEventFilter(m_closeDelegate);
    m_window = window;
    m_hostingView = view;
    window->show();
    window->raise();
    window->activateWindow();
}

void BackgroundAgentLogController::closeWindow()
{
    if (m_window)
        m_window->close();
}

void BackgroundAgentLogController::windowClosed()
{
    // The window is not released inside its own close handling; it goes a turn later.
    if (m_window) {
        m_window->removeEventFilter(m_closeDelegate);
        m_window->deleteLater();
    }
    m_window.clear();
    m_hostingView.clear();
    if (m_closeDelegate)
        m_closeDelegate->deleteLater();
    m_closeDelegate.clear();
    // Only the current reference kept this controller alive.
    if (currentLogController() == this)
        currentLogController().clear();
    deleteLater();
}

void BackgroundAgentLogController::saveFrame()
{
    SavedWindowFrame::save(m_window, QString::fromLatin1(frameAutosaveName));
}
