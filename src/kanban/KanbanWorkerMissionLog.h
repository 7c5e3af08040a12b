#pragma once

#include "kanban/KanbanProgressEntry.h"
#include "kanban/KanbanRun.h"
#include "kanban/KanbanTask.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The live timeline of what the worker of one task did in its current attempt: one row per
// progress entry, oldest first, growing at the bottom and followed while the task runs; when the
// attempt is over its last row says how it ended. "Copy log" copies it as plain text.
class KanbanWorkerMissionLog : public QWidget
{
    Q_OBJECT
public:
    struct PhaseStyle
    {
        QString label;
        QString icon; // empty: none
        QString colorName; // "green", "red", "indigo" or "secondary"
    };

    explicit KanbanWorkerMissionLog(QWidget* parent = nullptr);

    void setContent(const KanbanTask& task, const QList<KanbanRun>& runs, bool isLive);
    const QList<KanbanProgressEntry>& entries() const { return m_entries; }
    bool isLive() const { return m_isLive; }
    bool followsLiveTail() const { return m_followLiveTail; }
    const QSet<QString>& arrivingIDs() const { return m_arriving; }
    QPushButton* copyButton() const { return m_copy; }
    QLabel* emptyText() const { return m_emptyText; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The note and phase each row shows, in order (for the tests and accessibility).
    QStringList rowTexts() const;
    void copyLog() const;

    static QList<KanbanProgressEntry> entriesFor(const QList<KanbanRun>& runs, bool isLive);
    static QString displayedPhase(const KanbanProgressEntry& entry, bool isLive);
    static QString displayedNote(const KanbanProgressEntry& entry, bool isLastRow, bool isLive, const KanbanRun* run,
                                 const QString& taskStatus);
    static PhaseStyle phaseStyle(const QString& displayedPhase);
    static QString plainTextLine(const KanbanProgressEntry& entry);
    static QString plainText(const QList<KanbanProgressEntry>& entries);
    static QString elapsedText(const QString& startedAt, const QDateTime& now);
    // Only web addresses become links.
    static std::optional<QUrl> linkURL(const QString& text);

private:
    void rebuildRows();
    QWidget* makeRow(qsizetype index);
    void markArrivals(bool firstAppearance);
    void scrollToTail();
    void restyle();
    QColor phaseColor(const QString& colorName) const;

    KanbanTask m_task;
    QList<KanbanRun> m_runs;
    bool m_isLive = false;
    QList<KanbanProgressEntry> m_entries;
    QList<QString> m_rowKeys;
    QSet<QString> m_expanded;
    QSet<QString> m_arriving;
    QSet<QString> m_seen;
    bool m_baselineSeeded = false;
    bool m_followLiveTail = true;
    bool m_chasingTail = false;

    QLabel* m_title = nullptr;
    QLabel* m_liveDot = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_assignee = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_reason = nullptr;
    QPushButton* m_copy = nullptr;
    QLabel* m_emptyText = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rowHost = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
};
