#include "results/DisplayWindowController.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QPointer<DisplayWindowController>& sharedDisplayWindowController()
{
    static QPointer<DisplayWindowController> controller;
    return controller;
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
    close();
}

void DisplayWindowController::close()
{
    if (m_window)
        m_window->deleteLater();
    m_window = nullptr;
}

void DisplayWindowController::show(const DisplayWindowItem& item)
{
    close();
    m_shownItem = item;
    // The renderer of the Results area takes this window's place; until then it names the item.
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(item.title);
    auto* layout = new QVBoxLayout(window);
    auto* title = new QLabel(item.title, window);
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    window->resize(640, 480);
    window->show();
    m_window = window;
    emit shown();
}
