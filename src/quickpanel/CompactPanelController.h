#pragma once

#include "design/FloatingPanelController.h"

#include <QPointer>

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

protected:
    QWidget* buildPanel() override;

private:
    QPointer<PythonBackend> m_backend;
    QPointer<ThemeController> m_themeController;
    QPointer<AppState> m_appState;
};
