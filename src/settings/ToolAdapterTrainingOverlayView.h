#pragma once

#include "app/BackendEndpointRef.h"

#include <QPointer>
#include <QWidget>

class AppState;
class BackendEndpoint;
class QLabel;
class QProgressBar;
class QPushButton;

// Black at 45 % over the whole of its parent, taking every click, so the window beneath the
// training card cannot be used while a run is followed. It follows its parent's size.
class ToolAdapterTrainingDimmingLayer : public QWidget
{
    Q_OBJECT
public:
    explicit ToolAdapterTrainingDimmingLayer(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The progress card of a tool-adapter training run, laid over the main window while the state
// hub holds an overlay state; shows nothing without one. Cancel (also Escape) asks the backend.
// Placed in a window, it lays its dimming layer over the whole window just beneath itself.
class ToolAdapterTrainingOverlayView : public QWidget
{
    Q_OBJECT
public:
    ToolAdapterTrainingOverlayView(AppState* appState, BackendEndpoint* backend, QWidget* parent = nullptr);
    ~ToolAdapterTrainingOverlayView() override;

    ToolAdapterTrainingDimmingLayer* dimmingLayer() const { return m_dimming; }

    QLabel* statusLabel() const { return m_status; }
    QLabel* lossLabel() const { return m_loss; }
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void applyTheme();

    QPointer<AppState> m_appState;
    BackendEndpointRef m_backend;
    QLabel* m_title = nullptr;
    QLabel* m_adapter = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_loss = nullptr;
    QPushButton* m_cancel = nullptr;
    QPointer<ToolAdapterTrainingDimmingLayer> m_dimming;
};
