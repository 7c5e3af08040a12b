#include "activity/ActivityFeedRow.h"

#include "activity/ActivityFeedPulseClock.h"
#include "activity/ActivityFeedRowAccessible.h"
#include "activity/ActivityFeedView.h"
#include "design/ThemeLookup.h"
#include "text/ActivityRedaction.h"
#include "activity/ActivitySources.h"
#include "activity/FeedRoundedFill.h"
#include "activity/SubagentIndicator.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/RestingOpacityEffect.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"
#include "design/DisplayLinkedArrivalModifier.h"
#include "chat/approvals/ApprovalTextRules.h"
#include "chat/engine/WorkingStatus.h"
#include "app/TrustSeverity.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPixmapCache>
#include <QResizeEvent>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// A metadata line of the details: at most two lines, the second ending in an ellipsis when the
// value goes on, at whatever width the row has.
class FeedTwoLineLabel : public QLabel
{
public:
    FeedTwoLineLabel(const QString& full, QWidget* parent)
        : QLabel(full, parent)
        , m_full(full)
    {
        setToolTip(full);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        const int width = contentsRect().width();
        if (width <= 0)
            return;
        const QString shown = ActivityFeedRow::summaryLines(m_full, font(), width, 2).join(u'\n');
        if (shown != text())
            setText(shown);
    }

private:
    QString m_full;
};

constexpr int kFeedRowClassicTimeWidth = 58;
constexpr int kFeedRowClassicIndent = 66;
constexpr int kFeedRowModernIndent = 16;
// Below this room beside the chips, the classic summary goes under them.
constexpr int kFeedRowClassicMinSummaryWidth = 120;
constexpr int kFeedRowNarrowLineGap = 4;
constexpr int kFeedRowSpacing = 8;
constexpr int kFeedRowChipPadX = 6;
constexpr int kFeedRowChipPadY = 2;
constexpr int kFeedRowIndicatorSize = 14;
// The source chip's symbol, caption-2 sized, before its label.
constexpr int kFeedRowChipIconSize = 10;
constexpr int kFeedRowChipIconGap = 3;
// One bounce of the symbol when the row shows another event, and one breath of the working pulse.
constexpr int kFeedRowBounceMs = 480;
constexpr int kFeedRowPulseMs = 1400;
constexpr double kFeedRowPulseDepth = 0.6;

QColor feedRowStatusColor(const KavoTheme& theme, const QString& state)
{
    switch (TrustSeverities::fromStatus(state)) {
    case TrustSeverity::ok:
        return theme.status.ok;
    case TrustSeverity::info:
        return theme.status.info;
    case TrustSeverity::warn:
        return theme.status.warn;
    case TrustSeverity::block:
        return theme.status.block;
    }
    return theme.status.info;
}

// The fonts of the painted line, made once.
struct FeedRowFonts
{
    QFont time = KavoFonts::withPixelSize(KavoFonts::monospaced(), KavoFonts::kCaption2PixelSize);
    QFont chip = KavoFonts::withPixelSize(QFont(), KavoFonts::kCaption2PixelSize, true);
    QFont summary = KavoFonts::withPixelSize(QFont(), KavoFonts::kSubheadlinePixelSize + 1);
    QFont open = KavoFonts::withPixelSize(QFont(), KavoFonts::kCaptionPixelSize, true);
    QFont toggle = KavoFonts::withPixelSize(QFont(), KavoFonts::kCaption2PixelSize);
};

const FeedRowFonts& feedRowFonts()
{
    static const FeedRowFonts fonts;
    return fonts;
}

// Font metrics are asked for every row at every layout pass: made once.
struct FeedRowMetrics
{
    QFontMetrics time{feedRowFonts().time};
    QFontMetrics chip{feedRowFonts().chip};
    QFontMetrics summary{feedRowFonts().summary};
    int toggleWidth = QFontMetrics(feedRowFonts().toggle).horizontalAdvance(QCoreApplication::translate("ActivityFeedRowLine", "More")) + 8;
    int openWidth = QFontMetrics(feedRowFonts().open).horizontalAdvance(QCoreApplication::translate("ActivityFeedRowLine", "Open")) + 8;
};

const FeedRowMetrics& feedRowMetrics()
{
    static const FeedRowMetrics metrics;
    return metrics;
}

int feedRowChipWidth(const QString& text)
{
    // Rows share a handful of sources and states; measuring their text is shaping it.
    static QHash<QString, int> widths;
    if (const auto known = widths.constFind(text); known != widths.cend())
        return *known;
    if (widths.size() >= 256)
        widths.clear();
    const int width = feedRowMetrics().chip.horizontalAdvance(text) + 2 * kFeedRowChipPadX;
    widths.insert(text, width);
    return width;
}

// The chip symbols of every row, kept once drawn: rows share a handful, painted every frame
// while a row pulses or bounces.
QPixmap feedRowSymbolPixmap(const QString& symbol, const QColor& color, qreal devicePixelRatio)
{
    static QHash<QString, QPixmap> drawn;
    const QString key = symbol + u'|' + QString::number(color.rgba(), 16) + u'|' + QString::number(devicePixelRatio);
    if (const auto known = drawn.constFind(key); known != drawn.cend())
        return *known;
    if (drawn.size() >= 64)
        drawn.clear();
    const QPixmap pixmap = SymbolIcon::pixmap(symbol, color, kFeedRowChipIconSize, devicePixelRatio);
    drawn.insert(key, pixmap);
    return pixmap;
}

// An event's summary as its line shows it: what draws nothing shows by its code, and a command's
// lines stay on one line, as its question joins them.
QString shownActivitySummary(const ActivityItem& item)
{
    const QString redacted = redactActivityText(item.summary);
    return item.source == u"shell" ? visibleControlLine(redacted) : visibleControlText(redacted);
}

// Whether a text can break between two of its characters, white space at either end aside.
bool hasInnerLineBreak(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).isSpace())
        ++begin;
    while (end > begin && text.at(end - 1).isSpace())
        --end;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    breaks.setPosition(begin);
    const qsizetype at = breaks.toNextBoundary();
    return at > begin && at < end;
}

int feedRowChipHeight()
{
    return feedRowMetrics().chip.height() + 2 * kFeedRowChipPadY;
}

void paintFeedRowChip(QPainter& painter, const QRect& rect, const QString& text, const QColor& ink, const QColor& fill)
{
    if (rect.isEmpty())
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    painter.fillPath(path, fill);
    painter.setPen(ink);
    painter.setFont(feedRowFonts().chip);
    painter.drawText(rect, Qt::AlignCenter, text);
}

} // namespace

// --- the painted line ------------------------------------------------------------------------------

ActivityFeedRowLine::ActivityFeedRowLine(ActivityFeedView* feed, QWidget* parent)
    : QWidget(parent)
    , m_feed(feed)
{
    static quint64 lines = 0;
    m_serial = ++lines;
    setObjectName(QStringLiteral("ActivityFeedRowLine"));
    installActivityFeedRowAccessibility();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ActivityFeedRowLine::~ActivityFeedRowLine()
{
    if (m_pulseClock)
        m_pulseClock->leave(this);
}

void ActivityFeedRowLine::setItem(const ActivityItem& item)
{
    // The symbol bounces once when the line comes to show another event.
    const bool otherEvent = !m_item.id.isEmpty() && m_item.id != item.id;
    m_item = item;
    m_sourceSymbol = sourceSymbol(item.source);
    m_working = isWorkingStatus(item.state);
    m_summary = shownActivitySummary(item);
    m_summaryAdvance = -1;
    ++m_contentGeneration;
    m_time = ActivityFeedRow::timeText(item.timestamp);
    m_sourceText = sourceLabel(item.source);
    m_stateText = item.state.toUpper();
    m_grant = ActivityFeedRow::isStartedByGrant(item);
    forgetGeometry();
    updateGeometry();
    if (otherEvent)
        bounceSymbol();
    syncPulse();
    update();
}

void ActivityFeedRowLine::setState(bool modern, bool expanded, bool hovered, bool canOpen)
{
    if (modern == m_modern && expanded == m_expanded && hovered == m_hovered && canOpen == m_canOpen)
        return;
    const bool resize = modern != m_modern || canOpen != m_canOpen;
    m_modern = modern;
    m_expanded = expanded;
    m_hovered = hovered;
    m_canOpen = canOpen;
    syncPulse();
    if (resize) {
        forgetGeometry();
        updateGeometry();
    }
    placeIndicator();
    update();
}

void ActivityFeedRowLine::setIndicator(SubagentIndicator* indicator)
{
    if (m_indicatorLeaving && indicator != m_indicator) {
        // A new badge cuts the old one's exit short.
        if (m_indicatorAnimation)
            m_indicatorAnimation->stop();
        m_indicatorLeaving = false;
        delete m_indicator.data();
        m_indicatorAppear = 1.0;
    }
    const bool arriving = indicator && !m_indicator && isVisible() && !m_modern;
    m_indicator = indicator;
    if (arriving)
        playIndicatorArrival();
    syncPulse();
    forgetGeometry();
    updateGeometry();
    placeIndicator();
    update();
}

bool ActivityFeedRowLine::showsOpenButton() const
{
    return m_canOpen && (!m_modern || m_hovered);
}

bool ActivityFeedRowLine::showsDetailToggle() const
{
    return !m_modern || m_hovered;
}

QString ActivityFeedRowLine::detailToggleText() const
{
    return m_expanded ? tr("Less") : tr("More");
}

QRect ActivityFeedRowLine::openButtonRect() const
{
    return geometryFor(width()).open;
}

QRect ActivityFeedRowLine::detailToggleRect() const
{
    return geometryFor(width()).toggle;
}

QRect ActivityFeedRowLine::grantBadgeRect() const
{
    return geometryFor(width()).grant;
}

QRect ActivityFeedRowLine::sourceChipRect() const
{
    return geometryFor(width()).source;
}

QRect ActivityFeedRowLine::stateChipRect() const
{
    return m_modern ? QRect() : geometryFor(width()).state;
}

QRect ActivityFeedRowLine::summaryRect() const
{
    return geometryFor(width()).summary;
}

QRect ActivityFeedRowLine::sourceSymbolRect() const
{
    if (m_modern || m_indicator)
        return {};
    const QRect chip = geometryFor(width()).source;
    return {chip.left() + kFeedRowChipPadX, chip.center().y() - kFeedRowChipIconSize / 2 + 1, kFeedRowChipIconSize,
            kFeedRowChipIconSize};
}

bool ActivityFeedRowLine::isBouncing() const
{
    return m_bounceAnimation && m_bounceAnimation->state() == QAbstractAnimation::Running;
}

bool ActivityFeedRowLine::isPulsing() const
{
    return m_pulseClock && m_pulseClock->contains(this);
}

double ActivityFeedRowLine::symbolOpacity() const
{
    if (!isPulsing())
        return 1.0;
    return ActivityFeedPulseClock::pulseValue(m_pulseClock->nowMs() - m_pulseStartMs, kFeedRowPulseMs, kFeedRowPulseDepth);
}

double ActivityFeedRowLine::symbolScale() const
{
    // Up by a quarter, a small dip below rest, then settled.
    const double t = std::clamp(m_bounce, 0.0, 1.0);
    const auto ease = [](double from, double to, double part) {
        return from + (to - from) * (part * part * (3.0 - 2.0 * part));
    };
    if (t < 0.35)
        return ease(1.0, 1.25, t / 0.35);
    if (t < 0.7)
        return ease(1.25, 0.95, (t - 0.35) / 0.35);
    return ease(0.95, 1.0, (t - 0.7) / 0.3);
}

double ActivityFeedRowLine::indicatorCapsuleScale() const
{
    return m_indicatorScales ? 0.5 + 0.5 * std::max(0.0, m_indicatorAppear) : 1.0;
}

void ActivityFeedRowLine::playIndicatorArrival()
{
    animateIndicator(0.0, 1.0, [this] {
        if (m_indicator)
            m_indicator->setGraphicsEffect(nullptr);
    });
}

void ActivityFeedRowLine::removeIndicator()
{
    if (!m_indicator || m_indicatorLeaving)
        return;
    if (!isVisible() || m_modern) {
        delete m_indicator.data();
        setIndicator(nullptr);
        return;
    }
    m_indicatorLeaving = true;
    animateIndicator(m_indicatorAppear, 0.0, [this] {
        m_indicatorLeaving = false;
        delete m_indicator.data();
        m_indicatorAppear = 1.0;
        setIndicator(nullptr);
    });
}

void ActivityFeedRowLine::animateIndicator(double from, double to, std::function<void()> finished)
{
    const MotionContextProvider& motion = MotionContextProvider::shared();
    m_indicatorScales = MotionRule::allowsMotion(motion.reduceMotion(), motion.preference());
    if (m_indicatorAnimation)
        m_indicatorAnimation->stop();
    auto* fade = new RestingOpacityEffect(m_indicator);
    m_indicator->setGraphicsEffect(fade);
    QPointer<QGraphicsOpacityEffect> guardedFade(fade);
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    MotionRule::defaultSpring().apply(animation);
    const auto apply = [this, guardedFade](double value) {
        m_indicatorAppear = value;
        if (guardedFade)
            guardedFade->setOpacity(std::clamp(value, 0.0, 1.0));
        if (m_indicator)
            m_indicator->setDrawScale(indicatorCapsuleScale());
        update();
    };
    connect(animation, &QVariantAnimation::valueChanged, this, [apply](const QVariant& value) { apply(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [apply, to, finished = std::move(finished)] {
        apply(to);
        finished();
    });
    m_indicatorAppear = from;
    fade->setOpacity(std::clamp(from, 0.0, 1.0));
    m_indicator->setDrawScale(indicatorCapsuleScale());
    m_indicatorAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool ActivityFeedRowLine::isIndicatorArriving() const
{
    return m_indicatorAnimation && m_indicatorAnimation->state() == QAbstractAnimation::Running;
}

void ActivityFeedRowLine::bounceSymbol()
{
    if (!MotionRule::allowsMotion(MotionContextProvider::shared().reduceMotion(), MotionContextProvider::shared().preference()))
        return;
    if (m_bounceAnimation)
        m_bounceAnimation->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(kFeedRowBounceMs);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_bounce = value.toDouble();
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        m_bounce = 1.0;
        update();
    });
    m_bounce = 0.0;
    m_bounceAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ActivityFeedRowLine::syncPulse()
{
    // Working events breathe while on screen: the chip's symbol in the classic line, the status
    // dot in the modern one (a subagent badge has its own motion). Reduced motion keeps them still.
    const MotionContextProvider& motion = MotionContextProvider::shared();
    const bool wanted = m_working && !m_indicator && isVisible()
        && MotionRule::allowsMotion(motion.reduceMotion(), motion.preference());
    if (wanted == isPulsing())
        return;
    if (!wanted) {
        if (m_pulseClock)
            m_pulseClock->leave(this);
        update();
        return;
    }
    m_pulseClock = m_feed ? m_feed->pulseClock() : nullptr;
    if (!m_pulseClock)
        return;
    m_pulseStartMs = m_pulseClock->nowMs();
    m_pulseClock->join(this, parentWidget(), [this] {
        const Geometry& g = geometryFor(width());
        update(m_modern ? g.dot : g.source);
    });
}

void ActivityFeedRowLine::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncPulse();
}

void ActivityFeedRowLine::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    syncPulse();
}

const ActivityFeedRowLine::Geometry& ActivityFeedRowLine::geometryFor(int width) const
{
    // A badge deleted elsewhere leaves its place without a call here.
    const bool withIndicator = !m_indicator.isNull();
    for (const MeasuredGeometry& measured : m_measured) {
        if (measured.width == width && measured.withIndicator == withIndicator)
            return measured.geometry;
    }
    MeasuredGeometry& slot = m_measured[m_nextMeasured];
    m_nextMeasured = 1 - m_nextMeasured;
    m_hintWidth = width;
    slot = {width, withIndicator, measuredGeometry(width)};
    return slot.geometry;
}

void ActivityFeedRowLine::forgetGeometry()
{
    for (MeasuredGeometry& measured : m_measured)
        measured.width = -1;
}

ActivityFeedRowLine::Geometry ActivityFeedRowLine::measuredGeometry(int width) const
{
    const FeedRowMetrics& metrics = feedRowMetrics();
    const QFontMetrics& summaryMetrics = metrics.summary;
    const QFontMetrics& timeMetrics = metrics.time;
    const int toggleWidth = metrics.toggleWidth;
    const int openWidth = metrics.openWidth;
    const int lineHeight = summaryMetrics.height();
    Geometry g;
    int right = width;
    g.toggle = QRect(right - toggleWidth, 0, toggleWidth, lineHeight);
    right -= toggleWidth + kFeedRowSpacing;
    // The modern line keeps the button's place while it is hidden; a row with no thread has none.
    if (m_canOpen) {
        g.open = QRect(right - openWidth, 0, openWidth, lineHeight);
        right -= openWidth + kFeedRowSpacing;
    }
    if (m_modern) {
        const int timeWidth = timeMetrics.horizontalAdvance(m_time);
        g.time = QRect(right - timeWidth, 0, timeWidth, lineHeight);
        right -= timeWidth + kFeedRowSpacing;
        const int dot = m_indicator ? kFeedRowIndicatorSize : 7;
        g.dot = QRect(0, (lineHeight - dot) / 2, dot, dot);
        const int left = dot + kFeedRowSpacing;
        g.summary = QRect(left, 0, std::max(0, right - left), lineHeight);
        g.height = lineHeight;
        return g;
    }
    int x = 0;
    g.time = QRect(x, 0, kFeedRowClassicTimeWidth, timeMetrics.height());
    x += kFeedRowClassicTimeWidth + kFeedRowSpacing;
    const int chipHeight = feedRowChipHeight();
    if (m_indicator) {
        g.source = QRect(x, 0, kFeedRowIndicatorSize + 2 * kFeedRowChipPadX, chipHeight);
    } else {
        g.source = QRect(x, 0, feedRowChipWidth(m_sourceText) + kFeedRowChipIconSize + kFeedRowChipIconGap, chipHeight);
    }
    x = g.source.right() + 1 + kFeedRowSpacing;
    if (m_grant) {
        g.grant = QRect(x, 0, feedRowChipWidth(tr("automatic")) + kFeedRowChipIconSize + kFeedRowChipIconGap, chipHeight);
        x = g.grant.right() + 1 + kFeedRowSpacing;
    }
    g.state = QRect(x, 0, feedRowChipWidth(m_stateText), chipHeight);
    x = g.state.right() + 1 + kFeedRowSpacing;
    int top = 0;
    if (right - x < kFeedRowClassicMinSummaryWidth) {
        // Too narrow for the summary beside the chips (the inspector with a scroll bar): the
        // summary, "Open" and "More" take a line of their own under the chips.
        top = std::max(chipHeight, timeMetrics.height()) + kFeedRowNarrowLineGap;
        g.toggle.moveTop(top);
        g.open.moveTop(top);
        x = kFeedRowClassicIndent;
    }
    const int summaryWidth = std::max(40, right - x);
    // Up to two lines of summary.
    int lines = 1;
    if (m_summaryAdvance < 0) {
        m_summaryAdvance = summaryMetrics.horizontalAdvance(m_summary);
        m_summaryCanWrap = hasInnerLineBreak(m_summary);
    }
    // A summary wider than its line takes a second one wherever it can break (word wrap puts an
    // overlong first word on a line of its own), and stays on one line where it cannot: worked
    // out once per summary, as every row meets each width the list takes.
    if (m_summaryAdvance > summaryWidth && m_summaryCanWrap)
        lines = 2;
    g.summary = QRect(x, top, summaryWidth, lineHeight * lines);
    g.height = std::max({g.summary.bottom() + 1, chipHeight, timeMetrics.height()});
    return g;
}

int ActivityFeedRowLine::heightForWidth(int width) const
{
    return geometryFor(width).height;
}

QSize ActivityFeedRowLine::sizeHint() const
{
    // At its own width once laid out; before, at the width last measured rather than Qt's first
    // size, which the layout never gives it.
    int width = testAttribute(Qt::WA_Resized) ? this->width() : m_hintWidth;
    if (width <= 0)
        width = 360;
    return {width, heightForWidth(width)};
}

void ActivityFeedRowLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeIndicator();
}

void ActivityFeedRowLine::placeIndicator()
{
    if (!m_indicator)
        return;
    const Geometry g = geometryFor(width());
    const QRect slot = m_modern ? g.dot : g.source.adjusted(kFeedRowChipPadX, kFeedRowChipPadY, -kFeedRowChipPadX, -kFeedRowChipPadY);
    const QSize size = m_indicator->sizeHint();
    m_indicator->move(slot.center().x() - size.width() / 2, slot.center().y() - size.height() / 2);
}

void ActivityFeedRowLine::paintEvent(QPaintEvent*)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const Geometry& g = geometryFor(width());
    const QColor status = feedRowStatusColor(theme, m_item.state);
    // What does not move (texts and chips) comes from a picture kept until the line changes:
    // laying its texts out again on every paint cost more than all the rest of a busy feed's
    // frame. The breathing symbol or dot and the badge's capsule are drawn over it.
    const qreal ratio = devicePixelRatioF();
    // Kept in Qt's pixmap cache, which lets the least recently painted go: a long feed keeps
    // only the pictures of the rows in sight.
    const QString layerKey = QStringLiteral("kavo.feedLine%1|%2x%3|%4|%5|%6%7%8%9%10")
                                 .arg(m_serial)
                                 .arg(width())
                                 .arg(height())
                                 .arg(ratio)
                                 .arg(m_contentGeneration)
                                 .arg(m_modern ? u'm' : u'c', m_expanded ? u'e' : u'-', m_hovered ? u'h' : u'-',
                                      m_canOpen ? u'o' : u'-', m_indicator ? u'i' : u'-')
                             + u'|' + QString::number(theme.ink.primary.rgba(), 16) + u'|'
                             + QString::number(theme.ink.secondary.rgba(), 16) + u'|' + QString::number(theme.accent.base.rgba(), 16)
                             + u'|' + QString::number(status.rgba(), 16);
    QPixmap still;
    if (!QPixmapCache::find(layerKey, &still)) {
        still = QPixmap(size() * ratio);
        still.setDevicePixelRatio(ratio);
        still.fill(Qt::transparent);
        QPainter layer(&still);
        layer.setRenderHint(QPainter::Antialiasing);
        paintStillLayer(layer, theme, g, status);
        layer.end();
        QPixmapCache::insert(layerKey, still);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(QPointF(0, 0), still);

    if (m_modern) {
        if (!m_indicator) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withScaledAlpha(status, symbolOpacity()));
            painter.drawEllipse(g.dot);
        }
        return;
    }
    if (m_indicator) {
        // The badge's capsule grows from half its size about its centre as it fades in.
        const double appear = std::clamp(m_indicatorAppear, 0.0, 1.0);
        const double scale = indicatorCapsuleScale();
        const QPointF centre = QRectF(g.source).center();
        painter.setOpacity(appear);
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        QPainterPath path;
        path.addRoundedRect(QRectF(g.source), g.source.height() / 2.0, g.source.height() / 2.0);
        painter.fillPath(path, withAlpha(theme.ink.secondary, 0.16));
        return;
    }
    const QRect symbol = sourceSymbolRect();
    painter.setOpacity(symbolOpacity());
    const double scale = symbolScale();
    painter.translate(QRectF(symbol).center());
    painter.scale(scale, scale);
    painter.translate(-QRectF(symbol).center());
    painter.drawPixmap(symbol, feedRowSymbolPixmap(m_sourceSymbol, theme.ink.secondary, ratio));
}

void ActivityFeedRowLine::paintStillLayer(QPainter& painter, const KavoTheme& theme, const Geometry& g, const QColor& status) const
{
    const FeedRowFonts& fonts = feedRowFonts();
    painter.setFont(fonts.time);
    painter.setPen(m_modern ? withAlpha(theme.ink.secondary, 0.7) : theme.ink.secondary);
    painter.drawText(g.time, Qt::AlignLeft | Qt::AlignVCenter, m_time);

    if (!m_modern) {
        const QColor secondaryFill = withAlpha(theme.ink.secondary, 0.16);
        if (!m_indicator) {
            QPainterPath path;
            path.addRoundedRect(QRectF(g.source), g.source.height() / 2.0, g.source.height() / 2.0);
            painter.fillPath(path, secondaryFill);
            painter.setPen(theme.ink.secondary);
            painter.setFont(fonts.chip);
            const QRect label = g.source.adjusted(kFeedRowChipPadX + kFeedRowChipIconSize + kFeedRowChipIconGap, 0,
                                                  -kFeedRowChipPadX, 0);
            painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, m_sourceText);
        }
        if (m_grant) {
            QPainterPath grantPath;
            grantPath.addRoundedRect(QRectF(g.grant), g.grant.height() / 2.0, g.grant.height() / 2.0);
            painter.fillPath(grantPath, secondaryFill);
            const QRect bolt(g.grant.left() + kFeedRowChipPadX, g.grant.center().y() - kFeedRowChipIconSize / 2 + 1,
                             kFeedRowChipIconSize, kFeedRowChipIconSize);
            painter.drawPixmap(bolt, feedRowSymbolPixmap(QStringLiteral("bolt.fill"), theme.ink.secondary, painter.device()->devicePixelRatioF()));
            painter.setPen(theme.ink.secondary);
            painter.setFont(fonts.chip);
            painter.drawText(g.grant.adjusted(kFeedRowChipPadX + kFeedRowChipIconSize + kFeedRowChipIconGap, 0, -kFeedRowChipPadX, 0),
                             Qt::AlignLeft | Qt::AlignVCenter, tr("automatic"));
        }
        paintFeedRowChip(painter, g.state, m_stateText, status, withAlpha(status, 0.14));
    }

    painter.setFont(fonts.summary);
    painter.setPen(theme.ink.primary);
    if (m_modern || g.summary.height() <= QFontMetrics(fonts.summary).height()) {
        const QString shown = QFontMetrics(fonts.summary).elidedText(m_summary, Qt::ElideRight, g.summary.width());
        painter.drawText(g.summary, Qt::AlignLeft | Qt::AlignTop, shown);
    } else {
        const QFontMetrics metrics(fonts.summary);
        const int lines = std::max(1, g.summary.height() / std::max(1, metrics.height()));
        int y = g.summary.top();
        for (const QString& line : ActivityFeedRow::summaryLines(m_summary, fonts.summary, g.summary.width(), lines)) {
            painter.drawText(QRect(g.summary.left(), y, g.summary.width(), metrics.height()), Qt::AlignLeft | Qt::AlignTop, line);
            y += metrics.height();
        }
    }

    if (showsOpenButton()) {
        painter.setFont(fonts.open);
        painter.setPen(theme.accent.base);
        painter.drawText(g.open, Qt::AlignCenter, tr("Open"));
    }
    if (showsDetailToggle()) {
        painter.setFont(fonts.toggle);
        painter.setPen(theme.ink.secondary);
        painter.drawText(g.toggle, Qt::AlignCenter, detailToggleText());
    }
}

QString ActivityFeedRowLine::helpTextAt(const QPoint& at) const
{
    const Geometry g = geometryFor(width());
    if (showsOpenButton() && g.open.contains(at))
        return tr("Open this thread in the chat");
    if (showsDetailToggle() && g.toggle.contains(at))
        return m_expanded ? tr("Show less detail") : tr("Show more detail");
    if (m_grant && !m_modern && g.grant.contains(at))
        return ActivityFeedRow::standingPermissionHelp(m_item.meta.value(QStringLiteral("ability_id")));
    return m_summary;
}

QString ActivityFeedRowLine::accessibleSummary() const
{
    QStringList parts;
    if (m_modern) {
        parts << m_sourceText + QStringLiteral(", ") + m_item.state << m_summary << m_time;
    } else {
        parts << m_time << m_sourceText;
        if (m_grant)
            parts << tr("automatic");
        parts << m_stateText << m_summary;
    }
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

void ActivityFeedRowLine::pressOpen()
{
    if (m_canOpen)
        emit openRequested();
}

void ActivityFeedRowLine::pressDetailToggle()
{
    emit toggleRequested();
}

bool ActivityFeedRowLine::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), helpTextAt(help->pos()), this);
        return true;
    }
    return QWidget::event(event);
}

void ActivityFeedRowLine::mousePressEvent(QMouseEvent* event)
{
    const Geometry g = geometryFor(width());
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && showsOpenButton() && g.open.contains(at)) {
        emit openRequested();
        return;
    }
    if (event->button() == Qt::LeftButton && showsDetailToggle() && g.toggle.contains(at)) {
        emit toggleRequested();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ActivityFeedRowLine::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

// --- the row -------------------------------------------------------------------------------------------

ActivityFeedRow::ActivityFeedRow(ActivityFeedView* feed, const ActivityItem& item, QWidget* parent)
    : QWidget(parent)
    , m_feed(feed)
    , m_item(item)
{
    setObjectName(QStringLiteral("ActivityFeedRow"));
    setAttribute(Qt::WA_Hover);
    // A Tab stop of its own, ringed while it holds the focus; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(8);
    m_line = new ActivityFeedRowLine(feed, this);
    m_column->addWidget(m_line);
    connect(m_line, &ActivityFeedRowLine::openRequested, this, [this] {
        if (m_feed)
            m_feed->openThread(m_item);
    });
    connect(m_line, &ActivityFeedRowLine::toggleRequested, this, [this] {
        if (m_feed)
            m_feed->toggleExpanded(m_item.id);
    });
    connect(m_line, &ActivityFeedRowLine::doubleClicked, this, [this] {
        if (m_feed && m_feed->canOpenThread(m_item))
            m_feed->openThread(m_item);
    });
    m_line->setItem(item);
    refresh();
}

ActivityFeedRow::SearchText ActivityFeedRow::searchTextOf(const ActivityItem& item)
{
    QStringList metaValues;
    for (auto it = item.meta.cbegin(); it != item.meta.cend(); ++it)
        metaValues << it.value();
    return {sourceLabel(item.source).toLower(), item.summary.toLower(), item.runID.toLower(),
            item.tags.join(QLatin1Char(' ')).toLower(), metaValues.join(QLatin1Char(' ')).toLower()};
}

const ActivityFeedRow::SearchText& ActivityFeedRow::searchText() const
{
    if (!m_searchText)
        m_searchText = searchTextOf(m_item);
    return *m_searchText;
}

void ActivityFeedRow::setItem(const ActivityItem& item)
{
    if (item == m_item)
        return;
    m_item = item;
    m_searchText.reset();
    m_line->setItem(item);
    if (m_expandedShown || (m_feed && m_feed->isExpanded(m_item.id)))
        rebuildDetails();
    refresh();
}

QStringList ActivityFeedRow::summaryLines(const QString& summary, const QFont& font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    QTextLayout layout(summary, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() + 1 == maxLines) {
            // The last line takes the rest, shortened with "…" when it does not fit.
            lines << metrics.elidedText(summary.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << summary.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QString ActivityFeedRow::timeText(const QDateTime& timestamp)
{
    return timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QString ActivityFeedRow::standingPermissionHelp(const QString& abilityID)
{
    if (abilityID == QLatin1String("anticipatory_work"))
        return tr("Started automatically by the proactive-work permission");
    return tr("Started automatically by a standing permission");
}

bool ActivityFeedRow::isStartedByGrant(const ActivityItem& item)
{
    return item.meta.value(QStringLiteral("started_by_grant")) == QLatin1String("true");
}

std::optional<QString> ActivityFeedRow::grantBadgeHelp() const
{
    const bool modern = m_feed && m_feed->kavoLayout() == KavoLayout::Modern;
    if (modern || !isStartedByGrant(m_item))
        return std::nullopt;
    return standingPermissionHelp(m_item.meta.value(QStringLiteral("ability_id")));
}

QStringList ActivityFeedRow::detailLines(const ActivityItem& item)
{
    QStringList lines{visibleControlText(redactActivityText(item.summary))};
    if (!item.runID.isEmpty())
        lines << QStringLiteral("run_id: ") + item.runID;
    if (!item.parentRunID.isEmpty())
        lines << QStringLiteral("parent_run_id: ") + item.parentRunID;
    if (!item.tags.isEmpty())
        lines << QStringLiteral("tags: ") + item.tags.join(QStringLiteral(", "));
    // Meta values are redacted by key as the export does, so a token under "auth_token" never shows.
    const QMap<QString, QString> meta = redactActivityMeta(item.meta);
    for (auto it = meta.cbegin(); it != meta.cend(); ++it)
        lines << it.key() + QStringLiteral(": ") + it.value();
    return lines;
}

QString ActivityFeedRow::accessibilityHint() const
{
    return m_feed && m_feed->canOpenThread(m_item) ? tr("Double-click to open thread") : QString();
}

double ActivityFeedRow::rowOpacity() const
{
    return m_feed && m_feed->isSeen(m_item.id) ? 0.55 : 1.0;
}

void ActivityFeedRow::syncIndicator()
{
    const std::optional<SubagentTracker::ActiveSubagent> subagent = m_feed ? m_feed->matchingSubagent(m_item) : std::nullopt;
    const bool modern = m_feed && m_feed->kavoLayout() == KavoLayout::Modern;
    const QString wanted = subagent ? subagent->id + (modern ? QStringLiteral("|m") : QStringLiteral("|c")) : QString();
    if (wanted == m_indicatorFor)
        return;
    m_indicatorFor = wanted;
    if (!subagent && m_indicator) {
        // The line owns a leaving badge until its exit ends.
        m_indicator = nullptr;
        m_line->removeIndicator();
        return;
    }
    delete m_indicator;
    m_indicator = nullptr;
    if (subagent) {
        m_indicator = new SubagentIndicator(SubagentIndicator::Variant::inlineDot(*subagent), modern ? 9 : 10, false, m_line);
        m_indicator->show();
    }
    m_line->setIndicator(m_indicator);
}

void ActivityFeedRow::rebuildDetails()
{
    delete m_divider;
    delete m_details;
    m_divider = nullptr;
    m_details = nullptr;
    m_appliedLook.clear();
    m_expandedShown = m_feed && m_feed->isExpanded(m_item.id);
    if (!m_expandedShown)
        return;
    const bool modern = m_feed->kavoLayout() == KavoLayout::Modern;
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("ActivityFeedRowDivider"));
    divider->setFixedHeight(1);
    m_divider = divider;
    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("ActivityFeedRowDetails"));
    auto* column = new QVBoxLayout(m_details);
    column->setSpacing(3);
    column->setContentsMargins(modern ? kFeedRowModernIndent : kFeedRowClassicIndent, 0, 0, 0);
    const QStringList lines = detailLines(m_item);
    const QString tagsLine = m_item.tags.isEmpty() ? QString() : QStringLiteral("tags: ") + m_item.tags.join(QStringLiteral(", "));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool plainLine = i == 0 || (!tagsLine.isEmpty() && lines.at(i) == tagsLine);
        auto* label = plainLine ? new QLabel(lines.at(i), m_details) : new FeedTwoLineLabel(lines.at(i), m_details);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (i == 0) {
            label->setFont(feedRowFonts().summary);
            label->setContentsMargins(0, 0, 0, 4);
            label->setObjectName(QStringLiteral("ActivityFeedDetailSummary"));
        } else {
            const bool plain = !tagsLine.isEmpty() && lines.at(i) == tagsLine;
            label->setFont(KavoFonts::withPixelSize(plain ? QFont() : KavoFonts::monospaced(), KavoFonts::kCaption2PixelSize));
            if (!plain)
                label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
        }
        column->addWidget(label);
    }
    m_column->addWidget(m_divider);
    m_column->addWidget(m_details);
}

void ActivityFeedRow::refresh()
{
    if (!m_feed)
        return;
    if (m_feed->isExpanded(m_item.id) != m_expandedShown)
        rebuildDetails();
    syncIndicator();
    const bool modern = m_feed->kavoLayout() == KavoLayout::Modern;
    const bool expanded = m_feed->isExpanded(m_item.id);
    const bool hovered = m_feed->hoveredID() == m_item.id;
    const bool canOpen = m_feed->canOpenThread(m_item);
    m_line->setState(modern, expanded, hovered, canOpen);

    const KavoTheme theme = ThemeLookup::currentTheme();
    // Restyling every row on every batch of a busy stream would cost more than a frame: the look
    // is applied again only when something it depends on changed.
    const QString look = QStringLiteral("%1|%2|%3|%4|%5")
                             .arg(theme.ink.primary.name(QColor::HexArgb), theme.ink.secondary.name(QColor::HexArgb),
                                  theme.surface.separator.name(QColor::HexArgb))
                             .arg(QString::number(rowOpacity()) + (modern ? u'm' : u'c') + (hovered ? u'h' : u'-'))
                             .arg(m_details ? 1 : 0);
    if (look == m_appliedLook)
        return;
    m_appliedLook = look;
    m_column->setContentsMargins(10, modern ? 6 : 8, 10, modern ? 6 : 8);
    m_line->setAccessibleDescription(accessibilityHint());
    if (m_divider)
        m_divider->setStyleSheet(QStringLiteral("QFrame { background: %1; border: none; }")
                                     .arg(theme.surface.separator.name(QColor::HexArgb)));
    if (m_details) {
        for (QLabel* label : m_details->findChildren<QLabel*>())
            setTextColor(label, label->objectName() == QLatin1String("ActivityFeedDetailSummary") ? theme.ink.primary
                                                                                                   : theme.ink.secondary);
    }
    // Seen rows are dimmed; they keep working.
    const double opacity = rowOpacity();
    if (opacity < 1.0) {
        if (!m_seenEffect) {
            m_seenEffect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(m_seenEffect);
        }
        m_seenEffect->setOpacity(opacity);
    } else if (m_seenEffect) {
        setGraphicsEffect(nullptr); // deletes the effect
        m_seenEffect = nullptr;
    }
    update();
}

void ActivityFeedRow::playArrival(std::function<void()> onMaterialized)
{
    if (m_arrival)
        return;
    m_arrival = new DisplayLinkedArrivalModifier(m_line, DisplayLinkedArrivalRole::feed, true, false,
                                                 MotionContextProvider::shared().context(), std::move(onMaterialized));
}

void ActivityFeedRow::paintEvent(QPaintEvent*)
{
    if (!m_feed)
        return;
    const KavoTheme theme = ThemeLookup::currentTheme();
    const bool modern = m_feed->kavoLayout() == KavoLayout::Modern;
    const bool hovered = m_feed->hoveredID() == m_item.id;
    const double alpha = modern ? (hovered ? 0.12 : 0.05) : (hovered ? 0.14 : 0.08);
    const qreal radius = modern ? theme.radius.sm : 10;
    QPainter painter(this);
    drawFeedRoundedFill(painter, this, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius,
                        withAlpha(theme.ink.secondary, alpha));
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.accent.base, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
}

bool ActivityFeedRow::takesEscape() const
{
    return m_feed && m_feed->isExpanded(m_item.id);
}

bool ActivityFeedRow::event(QEvent* event)
{
    // Taken before the inspector's Escape, which would close the whole pane.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && takesEscape()) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ActivityFeedRow::keyPressEvent(QKeyEvent* event)
{
    if (!m_feed || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // As the double click: only a row that can open its thread.
        if (m_feed->canOpenThread(m_item)) {
            m_feed->openThread(m_item);
            return;
        }
        break;
    case Qt::Key_Space:
        m_feed->toggleExpanded(m_item.id);
        return;
    case Qt::Key_Escape:
        if (takesEscape()) {
            m_feed->toggleExpanded(m_item.id);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void ActivityFeedRow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void ActivityFeedRow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void ActivityFeedRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_feed)
        m_feed->updateHover(true, m_item.id);
}

void ActivityFeedRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_feed)
        m_feed->updateHover(false, m_item.id);
}

void ActivityFeedRow::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_feed)
        return;
    QMenu* menu = m_feed->makeRowMenu(m_item, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
