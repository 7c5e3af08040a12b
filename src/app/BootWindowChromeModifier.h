#pragma once

#include "app/BootChromeProbeView.h"
#include "app/BootWindowController.h"

#include <QObject>
#include <QPointer>

#include <optional>

class BootProgressModel;

// Connects the main window to the boot window controller: forwards whether to hide the main
// window and whether to show the boot panel whenever either wish changes.
class BootWindowChromeModifier : public QObject
{
    Q_OBJECT
public:
    // Remembers the wishes last forwarded, so unchanged wishes reach the controller only once.
    struct Coordinator
    {
        std::optional<bool> lastHideMain;
        std::optional<bool> lastShowPanel;
    };

    BootWindowChromeModifier(QWidget* mainWindow, BootWindowController::RootFactory bootRoot, QObject* parent = nullptr);

    // Follows `model`: hide the main window until start-up has finished, show the panel while
    // the model wants the boot window visible.
    void bind(BootProgressModel* model);

    // New wishes; forwarded on the next event-loop turn.
    void update(bool hideMain, bool showPanel);
    // The wishes forwarded at once: a window shown inside a turn of the event loop could paint
    // before the next turn hides it.
    void forwardNow() { applyChrome(); }

    bool hideMain() const { return m_hideMain; }
    bool showPanel() const { return m_showPanel; }
    const Coordinator& coordinator() const { return m_coordinator; }
    BootChromeProbeView* probe() const { return m_probe; }

    // The controller's update; replaceable in tests.
    using Forward = std::function<void(QWidget* window, bool hideMain, bool showPanel, const BootWindowController::RootFactory&)>;
    void setForward(Forward forward) { m_forward = std::move(forward); }

private:
    void applyChrome();

    QPointer<QWidget> m_mainWindow;
    BootWindowController::RootFactory m_bootRoot;
    BootChromeProbeView* m_probe;
    bool m_hideMain = false;
    bool m_showPanel = false;
    bool m_applyScheduled = false;
    Coordinator m_coordinator;
    Forward m_forward;
};
