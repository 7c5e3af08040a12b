#pragma once

#include "activity/ActivityItem.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class ActivityFeedPulseClock;
class ActivityFeedView;
class QPainter;
struct KavoTheme;
class QVariantAnimation;
class SubagentIndicator;

// The painted line of one feed row: classic (time, source chip, state chip, two-line summary) or
// modern (status dot, one-line summary, time). "Open" and "More"/"Less" are drawn and hit-tested
// here, so a row costs one widget however busy the stream is.
// Its motion (the symbol's bounce, the working pulse, the subagent badge's coming and going) lies
// in ActivityFeedRowLineMotion.cpp.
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

    // The details under the line start where its summary does, in the summary's font.
    static int detailsIndent(bool modern);
    static const QFont& summaryFont();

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
