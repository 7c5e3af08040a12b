#pragma once

#include "app/BackendEndpointRef.h"
#include "kanban/KanbanBoardView.h"
#include "platform/OwnedTask.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BackendEndpoint;
class KanbanViewModel;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedLayout;
class SubagentTracker;

// The kanban board over the whole main window: a header with the conversation filter and
// "Back to Chat", then the board (without its toolbar) or, while the backend is not ready, a
// waiting message. It closes itself through its host's hook, which clears the state hub's
// kanbanPresented flag, the binding its presenter reads and fades on.
class KanbanPanelOverlay : public QWidget
{
    Q_OBJECT
public:
    // What the overlay reads and asks of its host: the selected conversation and the closing.
    struct Hooks
    {
        std::function<QString()> selectedThreadID;
        std::function<void()> dismiss;
    };

    KanbanPanelOverlay(KanbanViewModel* viewModel, Hooks hooks, QWidget* parent = nullptr);
    ~KanbanPanelOverlay() override;

    KanbanViewModel* viewModel() const { return m_viewModel; }
    KanbanBoardView* board() const { return m_board; }
    QCheckBox* conversationCheckBox() const { return m_conversationCheck; }
    QPushButton* backButton() const { return m_back; }
    QLabel* waitingMessage() const { return m_waiting; }
    // The selected conversation, trimmed; none when blank.
    std::optional<QString> threadID() const;
    void dismiss();
    // Gives the keys to a control as the board opens: the board's first card, or its search field,
    // or (while the backend is not ready) the header's first control; never to the layer itself.
    void takeKeys();
    // Re-reads the backend's readiness and the selected conversation.
    void refresh();
    // The running subagents the cards show indicators for; kept across new boards.
    void setSubagentTracker(SubagentTracker* tracker);
    SubagentTracker* subagentTracker() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;

private:
    void restyle();
    void watchEndpoint();

    QPointer<KanbanViewModel> m_viewModel;
    Hooks m_hooks;
    BackendEndpointRef m_watchedEndpoint;

    QPointer<SubagentTracker> m_tracker;
    QWidget* m_header = nullptr;
    QLabel* m_icon = nullptr;
    QCheckBox* m_conversationCheck = nullptr;
    QPushButton* m_back = nullptr;
    QWidget* m_content = nullptr;
    QStackedLayout* m_contentStack = nullptr;
    QLabel* m_waiting = nullptr;
    QPointer<KanbanBoardView> m_board;
    QString m_boardBaseURL;
    // Declared last: cancelled before the rest goes.
    OwnedTask m_hydrate;
};
