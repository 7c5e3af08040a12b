#pragma once

#include "activity/ActivityItem.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class ActivityFeedView;
class DisplayLinkedArrivalModifier;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;
class SubagentIndicator;

// One event of the Activity Feed: a classic line (time, source chip, state chip, two-line summary)
// or a modern one (status dot, one-line summary, time, buttons shown on hover), and on request its
// details. Every text it shows is redacted; all its state lives in the feed.
class ActivityFeedRow : public QWidget
{
    Q_OBJECT
public:
    ActivityFeedRow(ActivityFeedView* feed, const ActivityItem& item, QWidget* parent = nullptr);

    const ActivityItem& item() const { return m_item; }
    void setItem(const ActivityItem& item);
    // Re-reads the feed's state for this row (expansion, hover, seen, layout, theme).
    void refresh();
    // Starts the feed arrival; the feed hears of its end through `onMaterialized`.
    void playArrival(std::function<void()> onMaterialized);

    // "HH:mm:ss" of the event's time, local time.
    static QString timeText(const QDateTime& timestamp);
    // Help text of the standing-permission badge.
    static QString standingPermissionHelp(const QString& abilityID);
    static bool isStartedByGrant(const ActivityItem& item);
    // The details lines, in order (summary first), redacted.
    static QStringList detailLines(const ActivityItem& item);

    // --- parts, for tests ----------------------------------------------------------------------------
    QWidget* line() const { return m_line; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* sourceChip() const { return m_sourceChip; }
    QLabel* stateChip() const { return m_stateChip; }
    QLabel* grantBadge() const { return m_grantBadge; }
    SubagentIndicator* subagentIndicator() const { return m_indicator; }
    QToolButton* openButton() const { return m_open; }
    QToolButton* detailToggle() const { return m_toggle; }
    QWidget* details() const { return m_details; }
    QString accessibilityHint() const;
    double rowOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildLine();
    void fillLine();
    void rebuildDetails();
    // What decides the line's widgets; texts change in place while it stays.
    QString structureKey() const;

    QPointer<ActivityFeedView> m_feed;
    ActivityItem m_item;
    QString m_builtStructure;
    bool m_builtModern = false;
    QString m_styledState;
    QString m_appliedLook;
    bool m_expandedShown = false;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_line = nullptr;
    QHBoxLayout* m_lineLayout = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_sourceChip = nullptr;
    QLabel* m_stateChip = nullptr;
    QLabel* m_grantBadge = nullptr;
    QLabel* m_dot = nullptr;
    SubagentIndicator* m_indicator = nullptr;
    QLabel* m_summary = nullptr;
    QToolButton* m_open = nullptr;
    QToolButton* m_toggle = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_details = nullptr;
    QGraphicsOpacityEffect* m_seenEffect = nullptr;
    QPointer<DisplayLinkedArrivalModifier> m_arrival;
};
