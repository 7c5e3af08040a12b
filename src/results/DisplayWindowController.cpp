#include "results/DisplayWindowController.h"

#include "app/BackendEndpointCalls.h"
#include "app/PythonBackend.h"
#include "design/SavedWindowFrame.h"
#include "design/WindowCloseDelegate.h"
#include "design/WindowFrameAutosaveModifier.h"
#include "results/DisplayWindowContent.h"

#include <QCoreApplication>
#include <QRect>
#include <QSize>
#include <QVBoxLayout>

namespace {

QPointer<DisplayWindowController>& sharedDisplayWindowController()
{
    static QPointer<DisplayWindowController> controller;
    return controller;
}

QPointer<QWidget>& displayWindowCurrent()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

DisplayWindowController::DisplayWindowController(QObject* parent)
    : QObject(parent)
{
    if (!sharedDisplayWindowController())
        sharedDisplayWindowController() = this;
}

DisplayWindowController& DisplayWindowController::shared()
{
    if (!sharedDisplayWindowController())
        new DisplayWindowController(QCoreApplication::instance());
    return *sharedDisplayWindowController();
}

DisplayWindowController::~DisplayWindowController()
{
    if (m_window) {
        m_window->removeEventFilter(m_closeDelegate);
        delete m_window.data();
    }
}

DisplayWindowContent* DisplayWindowController::content() const
{
    return m_content.data();
}

void DisplayWindowController::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
}

QWidget* DisplayWindowController::currentWindow()
{
    return displayWindowCurrent().data();
}

void DisplayWindowController::close()
{
    if (m_window)
        m_window->close();
}

void DisplayWindowController::show(const DisplayWindowItem& item, std::function<void()> onClose)
{
    // One display window at a time: its close handling runs at once.
    if (QWidget* open = displayWindowCurrent().data())
        open->close();
    m_shownItem = item;
    BackendEndpoint* backend = m_backend.data();
    if (!backend)
        backend = endpointOf(PythonBackend::current());

    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QString::fromLatin1(frameAutosaveName));
    const DisplayWindowItem windowCopy = item.forDisplayWindow();
    window->setWindowTitle(windowCopy.title);
    window->setMinimumSize(minimumWidth, minimumHeight);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new DisplayWindowContent(windowCopy, backend, [self = QPointer(this)] {
        if (self)
            self->close();
    }, window);
    layout->addWidget(m_content);

    window->resize(defaultWidth, defaultHeight);
    if (const std::optional<QRect> screen = WindowFrameAutosaveModifier::primaryAvailableFrame())
        window->move(screen->center() - QPoint(defaultWidth / 2, defaultHeight / 2));
    // A frame saved by an earlier display window replaces the centred one.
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
    displayWindowCurrent() = window;
    window->show();
    window->raise();
    window->activateWindow();
    emit shown();
}

void DisplayWindowController::windowClosed()
{
    // The window goes a turn later, never inside its own close handling.
    if (m_window) {
        m_window->removeEventFilter(m_closeDelegate);
        m_window->deleteLater();
        if (displayWindowCurrent() == m_window)
            displayWindowCurrent().clear();
    }
    m_window.clear();
    m_content.clear();
    m_shownItem.reset();
    if (m_closeDelegate)
        m_closeDelegate->deleteLater();
    m_closeDelegate.clear();
}

void DisplayWindowController::saveFrame()
{
    SavedWindowFrame::save(m_window, QString::fromLatin1(frameAutosaveName));
}
