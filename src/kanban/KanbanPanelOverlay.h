#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class KanbanViewModel;

// The kanban board over the chat window. It closes itself by clearing the app state's
// kanbanPresented flag, the two-way binding its presenter reads.
class KanbanPanelOverlay : public QWidget
{
    Q_OBJECT
public:
    KanbanPanelOverlay(KanbanViewModel* viewModel, AppState* appState, QWidget* parent = nullptr);

    KanbanViewModel* viewModel() const { return m_viewModel; }
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<KanbanViewModel> m_viewModel;
    QPointer<AppState> m_appState;
};
