#pragma once

#include "kanban/KanbanRun.h"
#include "kanban/KanbanTask.h"

#include <QFont>
#include <QPoint>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CompletionShrink;
class FailureShake;
class KanbanViewModel;
class WrappedTextLabel;
class QHBoxLayout;
class QLabel;
class QMenu;

class QToolButton;
class SubagentIndicator;
class SubagentTracker;
class WorkingGlint;

// One task on the board: title, state chips, the worker's latest progress, why a blocked task
// is stuck, its running subagent, a drag handle and the task's menus. Every action goes through
// the view model; the card sends nothing itself. Cards are reused per task id, so a new value of
// the task updates the card in place (an open menu stays open).
class KanbanCard : public QWidget
{
    Q_OBJECT
public:
    enum class CardConfirmAction { cancel, remove };

    KanbanCard(KanbanViewModel* viewModel, QWidget* parent = nullptr);

    void setTask(const KanbanTask& task);
    const KanbanTask& task() const { return m_task; }
    void setDragDisabled(bool disabled);
    bool isDragDisabled() const { return m_dragDisabled; }
    void setSubagentTracker(SubagentTracker* tracker);
    // While the card plays its arrival it carries no effect of its own.
    void setArriving(bool arriving);
    bool isShrunk() const { return m_shrink != nullptr; }
    // Re-reads what the card shows of the view model (runs, progress, cancelling, batch).
    void refresh();

    std::function<void()> onOpenDetail;

    std::optional<CardConfirmAction> pendingConfirm() const { return m_pendingConfirm; }
    QMessageBox* confirmDialog() const { return m_confirmDialog; }
    // The task-actions menu (header) or the context menu, built from the task's status now.
    QMenu* buildMenu(bool contextMenu, QWidget* parent);
    void fillMenu(QMenu* menu, bool contextMenu);
    QToolButton* actionsButton() const { return m_actionsButton; }
    QLabel* retryLine() const { return m_retry; }
    QWidget* dragHandle() const;
    // The payload a drag of this card carries (the task's JSON form).
    QByteArray dragPayload() const;

    // Rules of the card, public for the tests.
    static bool hasGivenUp(const QList<KanbanRun>& runs);
    static const KanbanRun* diagnosticsRun(const QList<KanbanRun>& runs);
    static QString titleText(const KanbanTask& task);
    static QString confirmTitle(CardConfirmAction action, const KanbanTask& task);
    static QString confirmMessage(CardConfirmAction action);
    // How many times the card laid its content out again from the task, and its run lines from
    // the runs (tests count the work of a batch).
    int rebuildCount() const { return m_rebuildCount; }
    int runLinesRefreshCount() const { return m_runLinesRefreshCount; }
    CompletionShrink* completionShrink() const { return m_shrink; }
    // Visible texts of the card's labels, top to bottom (for the tests and accessibility checks).
    QStringList visibleTexts() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the card's styles read of the task, besides the theme.
    struct StyleInputs
    {
        qint64 priority = 0;
        bool triage = false;
        qreal devicePixelRatio = 1;
        bool operator==(const StyleInputs&) const = default;
    };

    // What the run-dependent lines (gave up, reason, blockers, next step, error, coordinator) show.
    struct RunLines
    {
        QList<KanbanRun> runs;
        QString status;
        QString highlight;
        bool operator==(const RunLines& other) const;
    };

    void rebuild();
    void showRunLines(const RunLines& lines);
    // The retry line, as the task and the time now have it.
    // The card's description: what its face shows besides the title.
    QString heardDetails() const;
    void showRetryLine();
    void updateShrink();
    void faceTextsChanged();
    void restyle();
    StyleInputs styleInputs() const;
    void startDrag();
    // The context menu, opened from the keys under the card's control that has them.
    void openMenuByKeys();
    void requestConfirm(CardConfirmAction action);
    void presentConfirm();
    void run(std::function<void(KanbanViewModel*)> action);
    QLabel* addLine(QWidget* parent);

    QPointer<KanbanViewModel> m_viewModel;
    QPointer<SubagentTracker> m_tracker;
    KanbanTask m_task;
    bool m_hasTask = false;
    bool m_dragDisabled = false;
    bool m_arriving = false;
    std::optional<CardConfirmAction> m_pendingConfirm;
    QPointer<QMessageBox> m_confirmDialog;
    QPoint m_pressPosition;
    QString m_lastShakeTrigger;

    QWidget* m_shakeLayer = nullptr;
    QWidget* m_face = nullptr;
    FailureShake* m_shake = nullptr;
    CompletionShrink* m_shrink = nullptr;
    WorkingGlint* m_glint = nullptr;
    QLabel* m_handle = nullptr;
    WrappedTextLabel* m_title = nullptr;
    QToolButton* m_actionsButton = nullptr;
    QLabel* m_coordinator = nullptr;
    QHBoxLayout* m_headerRow = nullptr;
    SubagentIndicator* m_subagent = nullptr;
    // The indicator of a worker that just ended, while it leaves.
    QPointer<SubagentIndicator> m_leavingSubagent;
    QLabel* m_priority = nullptr;
    QLabel* m_retry = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_gaveUp = nullptr;
    QLabel* m_reason = nullptr;
    QLabel* m_blockers = nullptr;
    QLabel* m_next = nullptr;
    WrappedTextLabel* m_error = nullptr;
    QLabel* m_assigneeIcon = nullptr;
    QLabel* m_assignee = nullptr;
    QLabel* m_specifier = nullptr;
    QToolButton* m_restart = nullptr;
    QLabel* m_failureMark = nullptr;
    QLabel* m_parents = nullptr;
    QWidget* m_tagRow = nullptr;
    QHBoxLayout* m_tagLayout = nullptr;
    QStringList m_shownTags;
    // The progress note the progress line shows elided, and the width and font it was elided for.
    QString m_progressNote;
    int m_progressWidth = -1;
    QFont m_progressFont;
    std::optional<StyleInputs> m_styledFor;
    // Kept whole, so the runs list it names stays alive and its address is not reused.
    std::optional<RunLines> m_runLinesShown;
    int m_runLinesRefreshCount = 0;
    int m_rebuildCount = 0;
};
