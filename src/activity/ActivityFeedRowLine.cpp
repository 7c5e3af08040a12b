#include "activity/ActivityFeedRowLine.h"

#include "activity/ActivityFeedPulseClock.h"
#include "activity/ActivityFeedRow.h"
#include "activity/ActivityFeedView.h"
#include "activity/ActivitySources.h"
#include "activity/SubagentIndicator.h"
#include "app/TrustSeverity.h"
#include "chat/approvals/ApprovalTextRules.h"
#include "chat/engine/WorkingStatus.h"
#include "design/ColorAlpha.h"
#include "design/InlineStatusBanner.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "text/ActivityRedaction.h"

#include <QCoreApplication>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QResizeEvent>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>

namespace {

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

QColor feedRowStatusColor(const KavoTheme& theme, const QString& state)
{
    return InlineStatusBanner::tone(theme, TrustSeverities::fromStatus(state));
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

int ActivityFeedRowLine::detailsIndent(bool modern)
{
    return modern ? kFeedRowModernIndent : kFeedRowClassicIndent;
}

const QFont& ActivityFeedRowLine::summaryFont()
{
    return feedRowFonts().summary;
}

ActivityFeedRowLine::ActivityFeedRowLine(ActivityFeedView* feed, QWidget* parent)
    : QWidget(parent)
    , m_feed(feed)
{
    static quint64 lines = 0;
    m_serial = ++lines;
    setObjectName(QStringLiteral("ActivityFeedRowLine"));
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
