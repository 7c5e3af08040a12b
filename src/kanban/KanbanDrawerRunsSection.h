#pragma once

#include "kanban/KanbanRun.h"
#include "kanban/KanbanTask.h"
#include "design/KavoTheme.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class KanbanViewModel;
class QLabel;
class QVBoxLayout;

// The drawer's lower lists for one task: its newest attempts with their outcome, summary, reason,
// error, next step and output tail, and how many earlier ones there are besides, then the tasks
// the backend finds alike (a click selects one). It only shows what the view model holds; the
// drawer keeps those lists loaded.
class KanbanDrawerRunsSection : public QWidget
{
    Q_OBJECT
public:
    KanbanDrawerRunsSection(KanbanViewModel* viewModel, const QString& taskID, QWidget* parent = nullptr);

    // "Gave up" for "gave_up", the raw outcome otherwise.
    static QString outcomeLabel(const QString& outcome);
    static QColor outcomeColor(const QString& outcome, const QColor& secondary, KavoAppearance look);
    // "87% match".
    static QString scoreText(double score);
    // "19,980 earlier attempts not shown.", in the user's digits.
    static QString earlierRunsText(qint64 count);

    // The run boxes in list order, each named by its run id.
    QList<QWidget*> runBoxes() const { return m_runBoxes; }
    QLabel* emptyRunsLabel() const { return m_noRuns; }
    // Shown below the boxes while the task has more runs than they show.
    QLabel* earlierRunsLabel() const { return m_earlierRuns; }
    // The similar-task rows (buttons) in list order; empty when the section is absent.
    QList<QWidget*> similarRows() const { return m_similarRows; }

private:
    void rebuild();
    QWidget* makeRunBox(const KanbanRun& run);
    QWidget* makeSimilarRow(const KanbanTask& task);

    QPointer<KanbanViewModel> m_viewModel;
    QString m_taskID;
    QList<KanbanRun> m_shownRuns;
    qint64 m_shownTotal = 0;
    QList<KanbanTask> m_shownSimilar;
    bool m_built = false;
    QLabel* m_noRuns = nullptr;
    QLabel* m_earlierRuns = nullptr;
    QVBoxLayout* m_runsLayout = nullptr;
    QWidget* m_similarPart = nullptr;
    QVBoxLayout* m_similarLayout = nullptr;
    QList<QWidget*> m_runBoxes;
    QList<QWidget*> m_similarRows;
};
