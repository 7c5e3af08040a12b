#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class BackendEndpoint;
class QLabel;
class QProgressBar;
class QPushButton;

// The progress card of a tool-adapter training run, laid over the main window while the state
// hub holds an overlay state; shows nothing without one. Cancel (also Escape) asks the backend.
class ToolAdapterTrainingOverlayView : public QWidget
{
    Q_OBJECT
public:
    ToolAdapterTrainingOverlayView(AppState* appState, BackendEndpoint* backend, QWidget* parent = nullptr);

    QLabel* statusLabel() const { return m_status; }
    QLabel* lossLabel() const { return m_loss; }
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void refresh();
    void applyTheme();

    QPointer<AppState> m_appState;
    QPointer<BackendEndpoint> m_backend;
    QLabel* m_title = nullptr;
    QLabel* m_adapter = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_loss = nullptr;
    QPushButton* m_cancel = nullptr;
};
