#include "app/BootWindowChromeModifier.h"

#include "app/BootProgressModel.h"

BootWindowChromeModifier::BootWindowChromeModifier(QWidget* mainWindow, BootWindowController::RootFactory bootRoot, QObject* parent)
    : QObject(parent)
    , m_mainWindow(mainWindow)
    , m_bootRoot(std::move(bootRoot))
    , m_probe(new BootChromeProbeView(this))
    , m_forward([](QWidget* window, bool hideMain, bool showPanel, const BootWindowController::RootFactory& root) {
        BootWindowController::shared().update(window, hideMain, showPanel, root);
    })
{
}

void BootWindowChromeModifier::bind(BootProgressModel* model)
{
    const auto follow = [this, model] { update(!model->hasFinished(), model->isVisible()); };
    connect(model, &BootProgressModel::isVisibleChanged, this, follow);
    connect(model, &BootProgressModel::finished, this, follow);
    follow();
}

void BootWindowChromeModifier::update(bool hideMain, bool showPanel)
{
    m_hideMain = hideMain;
    m_showPanel = showPanel;
    m_probe->setHideMainUntilBoot(hideMain);
    if (m_mainWindow && m_probe->window() != m_mainWindow)
        m_probe->attach(m_mainWindow);
    if (m_applyScheduled)
        return;
    // Deferred to the next turn, so that a burst of changes forwards the settled wishes.
    m_applyScheduled = true;
    QMetaObject::invokeMethod(this, &BootWindowChromeModifier::applyChrome, Qt::QueuedConnection);
}

void BootWindowChromeModifier::applyChrome()
{
    m_applyScheduled = false;
    if (!m_mainWindow)
        return;
    if (m_coordinator.lastHideMain == m_hideMain && m_coordinator.lastShowPanel == m_showPanel)
        return;
    m_coordinator.lastHideMain = m_hideMain;
    m_coordinator.lastShowPanel = m_showPanel;
    m_forward(m_mainWindow, m_hideMain, m_showPanel, m_bootRoot);
}
