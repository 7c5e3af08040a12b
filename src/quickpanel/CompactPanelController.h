#pragma once

#include "design/FloatingPanelController.h"

#include <QPointer>
#include <QString>

#include <optional>

class AppState;
class PythonBackend;
class ThemeController;

// Controller of the floating quick panel.
class CompactPanelController : public FloatingPanelController
{
    Q_OBJECT
public:
    CompactPanelController(PythonBackend* backend, ThemeController* themeController, AppState* appState,
                           QObject* parent = nullptr);

    // The prompt the next show puts into the panel's field, then forgets.
    std::optional<QString> pendingPrompt() const { return m_pendingPrompt; }
    void setPendingPrompt(const std::optional<QString>& prompt) { m_pendingPrompt = prompt; }

protected:
    QWidget* buildPanel() override;
    void panelWillShow() override;

private:
    QPointer<PythonBackend> m_backend;
    QPointer<ThemeController> m_themeController;
    QPointer<AppState> m_appState;
    std::optional<QString> m_pendingPrompt;
};
