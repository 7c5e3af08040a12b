#pragma once

#include "activity/ActivityItem.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ActivityFeedPulseClock;
class ActivityFeedView;
class QPainter;
struct KavoTheme;
class DisplayLinkedArrivalModifier;
class QGraphicsOpacityEffect;
class QVariantAnimation;
class QVBoxLayout;
class SubagentIndicator;

// The painted line of one feed row: classic (time, source chip, state chip, two-line summary) or
// modern (status dot, one-line summary, time). "Open" and "More"/"Less" are drawn and hit-tested
// here, so a row costs one widget however busy the stream is.
class ActivityFeedRowLine : public QWidget
{
    Q_OBJECT
public:
    ActivityFeedRowLine(ActivityFeedView* feed, QWidget* parent);
    ~ActivityFeedRowLine() override;

    void setItem(const ActivityItem& item);
    void setState(bool modern, bool expanded, bool hovered, bool canOpen);
    // Leaves room for the subagent badge placed over the chip's place.
    void setIndicator(SubagentIndicator* indicator);
    // The badge leaves the way it came (fading while its capsule shrinks to half size), then is
    // deleted and the chip returns; at once where the line is hidden or modern.
    void removeIndicator();

    const QString& summaryText() const { return m_summary; }
    bool showsOpenButton() const;
    bool showsDetailToggle() const;
    QString detailToggleText() const;
    QRect openButtonRect() const;
    QRect detailToggleRect() const;
    // Empty unless the classic line shows the standing-permission badge.
    QRect grantBadgeRect() const;
    QRect sourceChipRect() const;
    // The classic state chip (empty in the modern line) and where the summary is drawn.
    QRect stateChipRect() const;
    QRect summaryRect() const;
    // The classic source chip's symbol, and where it is drawn (empty while the subagent badge
    // stands in the chip's place, or in the modern line).
    const QString& sourceSymbolName() const { return m_sourceSymbol; }
    QRect sourceSymbolRect() const;
    // The symbol's bounce (0 at rest, 1 at its end) and whether the working pulse runs.
    bool isBouncing() const;
    bool isPulsing() const;
    // The subagent badge in the chip's place fades in while its capsule grows from half size.
    bool isIndicatorArriving() const;
    bool isIndicatorLeaving() const { return m_indicatorLeaving; }
    double indicatorAppearance() const { return m_indicatorAppear; }
    // The capsule's size relative to its rest size; the badge inside is drawn at the same scale.
    double indicatorCapsuleScale() const;
    // The scale and the opacity the symbol (classic) or status dot (modern) are drawn at now.
    double symbolScale() const;
    double symbolOpacity() const;
    // The help text under a point of the line: the "Open" button's, the detail toggle's, the
    // standing-permission badge's, else the summary.
    QString helpTextAt(const QPoint& at) const;

    // What assistive technology reads for the line as one element: time, source, standing
    // permission, state and summary (classic), or source and state, summary and time (modern).
    QString accessibleSummary() const;
    bool canOpen() const { return m_canOpen; }
    bool isExpanded() const { return m_expanded; }
    // The presses of the painted controls, for assistive technology (also while the modern line
    // hides them until hovered).
    void pressOpen();
    void pressDetailToggle();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void openRequested();
    void toggleRequested();
    void doubleClicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Geometry
    {
        QRect time;
        QRect source;
        QRect grant;
        QRect state;
        QRect dot;
        QRect summary;
        QRect open;
        QRect toggle;
        int height = 0;
    };
    // Measured once per width and content: the pulse asks for it every frame.
    const Geometry& geometryFor(int width) const;
    Geometry measuredGeometry(int width) const;
    void placeIndicator();
    // Everything of the line that does not move: texts, chips, the summary and its controls.
    void paintStillLayer(QPainter& painter, const KavoTheme& theme, const Geometry& g, const QColor& status) const;
    void bounceSymbol();
    void syncPulse();
    void playIndicatorArrival();
    void animateIndicator(double from, double to, std::function<void()> finished);

    QPointer<ActivityFeedView> m_feed;
    ActivityItem m_item;
    QString m_summary;
    QString m_time;
    QString m_sourceText;
    QString m_sourceSymbol;
    QString m_stateText;
    bool m_working = false;
    bool m_grant = false;
    bool m_modern = false;
    bool m_expanded = false;
    bool m_hovered = false;
    bool m_canOpen = false;
    QPointer<SubagentIndicator> m_indicator;
    // The last two widths measured (the layout asks at its minimum width as well as at the
    // line's own); a width of -1 is empty.
    struct MeasuredGeometry
    {
        int width = -1;
        bool withIndicator = false;
        Geometry geometry;
    };
    void forgetGeometry();
    mutable MeasuredGeometry m_measured[2];
    mutable int m_nextMeasured = 0;
    // The summary's width on one line and whether it can break before its end, which no width
    // changes; the width is -1 until measured.
    mutable int m_summaryAdvance = -1;
    // The still layer's picture is kept under the line's own number and the generation, which
    // counts the events the line has shown.
    quint64 m_serial = 0;
    quint64 m_contentGeneration = 0;
    mutable bool m_summaryCanWrap = false;
    // The width measured last, which the size hint reports; -1 before the first measure.
    mutable int m_hintWidth = -1;
    double m_bounce = 1.0; // progress of the symbol's bounce; 1 at rest
    // Breathing on the feed's clock since this time on it.
    QPointer<ActivityFeedPulseClock> m_pulseClock;
    qint64 m_pulseStartMs = 0;
    double m_indicatorAppear = 1.0;
    bool m_indicatorScales = true;
    QPointer<QVariantAnimation> m_indicatorAnimation;
    bool m_indicatorLeaving = false;
    QPointer<QVariantAnimation> m_bounceAnimation;
};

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
