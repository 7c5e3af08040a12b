#pragma once

#include "kanban/KanbanTask.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The ids and statuses of the visible tasks, in order; the board acts when it changes.
struct KanbanLaneSnapshot
{
    QStringList ids;
    QStringList statuses;

    static KanbanLaneSnapshot of(const QList<KanbanTask>& tasks);
    bool operator==(const KanbanLaneSnapshot&) const = default;
};

// The board's own bookkeeping across lanes: which lanes flash because a task moved into them,
// and which cards play their arrival. Pure state on an injectable clock; the board redraws and
// schedules the flash clean-up from what it reports.
class KanbanBoardHighlights
{
public:
    static constexpr int kFlashMs = 600;
    static constexpr int kFlashCleanupMs = 700;
    static constexpr int kBaselineMinimum = 3;

    using Clock = std::function<QDateTime()>;
    explicit KanbanBoardHighlights(Clock clock = {});

    // The board came on screen: today's tasks flash nothing; the first appearance takes the
    // arrival baseline when it holds at least three tasks. `animateArrivals` is the setting
    // with motion not reduced.
    void appear(const QList<KanbanTask>& visible, bool animateArrivals);
    // A redraw: returns true when the snapshot changed (and the flash and arrivals were updated);
    // the first snapshot after appearance only records itself.
    bool update(const QList<KanbanTask>& visible, bool animateArrivals);
    // Removes flashes whose moment has passed (the clean-up 0.7 s after the last flash).
    void removeExpiredFlashes();
    // The arrival of a card is over.
    void cardMaterialized(const QString& taskID) { m_arriving.remove(taskID); }

    bool isFlashing(const QString& status) const;
    const QHash<QString, QDateTime>& laneFlashUntil() const { return m_laneFlashUntil; }
    const QSet<QString>& arrivingCardIDs() const { return m_arriving; }
    const QSet<QString>& seenCardIDs() const { return m_seen; }
    // Whether the last update started a flash (the board then restarts its clean-up).
    bool flashStarted() const { return m_flashStarted; }

private:
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }
    void markArrivals(const QList<KanbanTask>& visible, bool animateArrivals);
    static QHash<QString, QString> statusByID(const QList<KanbanTask>& visible);

    Clock m_clock;
    QHash<QString, QDateTime> m_laneFlashUntil;
    QHash<QString, QString> m_lastStatusByID;
    QSet<QString> m_seen;
    QSet<QString> m_arriving;
    KanbanLaneSnapshot m_lastSnapshot;
    bool m_hasSnapshot = false;
    bool m_baselineSeeded = false;
    bool m_flashStarted = false;
};
