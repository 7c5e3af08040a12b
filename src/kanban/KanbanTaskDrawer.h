#pragma once

#include "kanban/KanbanRun.h"
#include "kanban/KanbanTask.h"
#include "platform/OwnedTask.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class KanbanDrawerActionBar;
class KanbanDrawerRunsSection;
class KanbanDrawerTriageBox;
class KanbanSymbolChip;
class KanbanViewModel;
class KanbanWorkerMissionLog;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;

// The detail panel of one selected task over the board's trailing edge: title and status,
// retry and gave-up notes, the task's details and body, the worker's live mission log, the
// task's runs and similar tasks, and the moves its status allows.
// It belongs to one task id (another selection builds a fresh drawer) and keeps the task's runs
// fresh while it is on screen.
class KanbanTaskDrawer : public QWidget
{
    Q_OBJECT
public:
    KanbanTaskDrawer(KanbanViewModel* viewModel, const QString& taskID, QWidget* parent = nullptr);
    ~KanbanTaskDrawer() override;

    const QString& taskID() const { return m_taskID; }
    KanbanWorkerMissionLog* missionLog() const { return m_log; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* retryLabel() const { return m_retry; }
    KanbanSymbolChip* statusChip() const { return m_status; }
    KanbanSymbolChip* kindChip() const { return m_kind; }

    struct ChipStyle
    {
        QString label;
        QString symbol;
        QString colorName; // "teal", "purple", "blue", "indigo", "gray", "red", "green" or "secondary"
    };
    static ChipStyle kindChipStyle(const QString& kind);
    static ChipStyle statusChipStyle(const QString& status);
    QPushButton* closeButton() const { return m_close; }
    KanbanDrawerRunsSection* runsSection() const { return m_runs; }
    KanbanDrawerActionBar* actionBar() const { return m_actions; }
    // Everything above the action bar, scrolling when the drawer is shorter than it.
    QScrollArea* body() const { return m_body; }
    // "ID · assignee · tenant · P3 · 2 attempts".
    QLabel* detailsLabel() const { return m_details; }
    // The folder of the task's web runs: the task's own entry, else the first run that names one.
    static std::optional<QString> runFolder(const KanbanTask& task, const QList<KanbanRun>& runs);
    // A leading "~" stands for the home folder.
    static QString expandedRunFolder(const QString& folder);
    QPushButton* revealButton() const { return m_reveal; }
    KanbanDrawerTriageBox* triageBox() const { return m_triage; }
    QLabel* parentsLabel() const { return m_parents; }
    static QString detailsText(const KanbanTask& task, qint64 attempts, const QString& assigneeName);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void restyle();
    // Sets both chips from the task; a status change animates only when `animateStatus` holds.
    void applyChips(bool animateStatus);
    void reloadRuns(bool force);

    QPointer<KanbanViewModel> m_viewModel;
    QString m_taskID;
    KanbanTask m_task;
    int m_lastRevision = -1;
    QLabel* m_title = nullptr;
    KanbanSymbolChip* m_kind = nullptr;
    KanbanSymbolChip* m_status = nullptr;
    QLabel* m_gaveUp = nullptr;
    QLabel* m_retry = nullptr;
    QLabel* m_details = nullptr;
    QLabel* m_taskBody = nullptr;
    QScrollArea* m_body = nullptr;
    KanbanWorkerMissionLog* m_log = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_reveal = nullptr;
    KanbanDrawerTriageBox* m_triage = nullptr;
    QLabel* m_parentsHeading = nullptr;
    QLabel* m_parents = nullptr;
    KanbanDrawerRunsSection* m_runs = nullptr;
    KanbanDrawerActionBar* m_actions = nullptr;
    QTimer* m_livePoll = nullptr;
    // Declared last: cancelled before the rest goes.
    OwnedTask m_loads;
};
