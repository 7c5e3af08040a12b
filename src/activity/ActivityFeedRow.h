#pragma once

#include "activity/ActivityFeedRowLine.h"
#include "activity/ActivityItem.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ActivityFeedView;
class DisplayLinkedArrivalModifier;
class QGraphicsOpacityEffect;
class QVBoxLayout;
class SubagentIndicator;

// One event of the Activity Feed: its painted line and, on request, its details. Every text it
// shows is redacted; all its state lives in the feed.
class ActivityFeedRow : public QWidget
{
    Q_OBJECT
public:
    ActivityFeedRow(ActivityFeedView* feed, const ActivityItem& item, QWidget* parent = nullptr);

    const ActivityItem& item() const { return m_item; }
    void setItem(const ActivityItem& item);
    // The texts the feed's filter looks in, lowercased once per event: the source's label, the
    // summary, the run id, the tags and the meta values (each list joined with spaces).
    struct SearchText
    {
        QString source;
        QString summary;
        QString runID;
        QString tags;
        QString metaValues;
    };
    const SearchText& searchText() const;
    static SearchText searchTextOf(const ActivityItem& item);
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
    // A summary wrapped into at most `maxLines` lines of `width`; the last ends with "…" when
    // text is left over, so a cut summary never stops mid-word without a sign.
    static QStringList summaryLines(const QString& summary, const QFont& font, int width, int maxLines);

    // --- parts, for tests ----------------------------------------------------------------------------
    ActivityFeedRowLine* line() const { return m_line; }
    SubagentIndicator* subagentIndicator() const { return m_indicator; }
    QWidget* details() const { return m_details; }
    // The help text of the standing-permission badge, when the row shows it.
    std::optional<QString> grantBadgeHelp() const;
    QString accessibilityHint() const;
    double rowOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Escape closes the row's open details before anything around it closes.
    bool takesEscape() const;
    void syncIndicator();
    void rebuildDetails();

    QPointer<ActivityFeedView> m_feed;
    ActivityItem m_item;
    mutable std::optional<SearchText> m_searchText;
    bool m_expandedShown = false;
    QVBoxLayout* m_column = nullptr;
    ActivityFeedRowLine* m_line = nullptr;
    SubagentIndicator* m_indicator = nullptr;
    QString m_indicatorFor;
    QWidget* m_divider = nullptr;
    QWidget* m_details = nullptr;
    QGraphicsOpacityEffect* m_seenEffect = nullptr;
    QPointer<DisplayLinkedArrivalModifier> m_arrival;
    QString m_appliedLook;
};
