#pragma once

#include "kanban/KanbanProgressEntry.h"
#include "kanban/KanbanRun.h"
#include "kanban/KanbanTask.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class KanbanMissionLogRowList;
class KanbanRollingCount;
class QAbstractScrollArea;
class QLabel;
class QPushButton;

// The live timeline of what the worker of one task did in its current attempt: one row per
// progress entry, oldest first, growing at the bottom and followed while the task runs; when the
// attempt is over its last row says how it ended. "Copy log" copies it as plain text. Only the
// rows in view are built, so a long log opens and follows its tail at the cost of a short one.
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
    // A scroll to the bottom is under way.
    bool isChasingTail() const { return m_chasingTail; }
    const QSet<QString>& arrivingIDs() const { return m_arriving; }
    QPushButton* copyButton() const { return m_copy; }
    QLabel* emptyText() const { return m_emptyText; }
    QAbstractScrollArea* scrollArea() const;
    // The row widgets that exist now (those in view), in list order.
    QList<QWidget*> builtRows() const;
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
    // Brings the entries up to date with the current run, reading only what its log gained since
    // the last call. Returns how many leading entries stayed as they were.
    qsizetype readEntries();
    // The first `unchangedRows` rows keep their keys while what they show besides their entries
    // stays the same.
    void rebuildRows(qsizetype unchangedRows = 0);
    QString rowKey(qsizetype index, const KanbanRun* run) const;
    // Every row but the last has a line down its rail to the next one.
    static void showRailLine(QWidget* row, bool shown);
    QWidget* makeRow(qsizetype index, QWidget* parent);
    void markArrivals(bool firstAppearance);
    void scrollToTail();
    // Styles follow the theme; the header's texts and flags follow the content.
    void restyle();
    void refreshHeader();
    QColor phaseColor(const QString& colorName) const;

    KanbanTask m_task;
    QList<KanbanRun> m_runs;
    bool m_isLive = false;
    QList<KanbanProgressEntry> m_entries;
    // The log the entries were read from; empty when they were not read from one.
    QJsonArray m_readLog;
    bool m_entriesReadFromLog = false;
    QList<QString> m_rowKeys;
    QString m_rowKeyContext;
    QSet<QString> m_expanded;
    QSet<QString> m_arriving;
    QSet<QString> m_seen;
    // Leading entries whose ids are in m_seen.
    qsizetype m_seenCount = 0;
    bool m_baselineSeeded = false;
    bool m_followLiveTail = true;
    bool m_chasingTail = false;
    int m_lastScrollMaximum = 0;

    QLabel* m_title = nullptr;
    QLabel* m_liveDot = nullptr;
    KanbanRollingCount* m_count = nullptr;
    QLabel* m_assignee = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_reason = nullptr;
    QPushButton* m_copy = nullptr;
    QLabel* m_emptyText = nullptr;
    KanbanMissionLogRowList* m_scroll = nullptr;
};
