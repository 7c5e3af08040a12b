#include "activity/ActivityFeedRow.h"

#include "activity/ActivityFeedRowAccessible.h"
#include "activity/ActivityFeedRowLine.h"
#include "activity/ActivityFeedView.h"
#include "activity/ActivitySources.h"
#include "activity/FeedRoundedFill.h"
#include "activity/SubagentIndicator.h"
#include "chat/approvals/ApprovalTextRules.h"
#include "design/ColorAlpha.h"
#include "design/DisplayLinkedArrivalModifier.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/MotionContextProvider.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "text/ActivityRedaction.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QTextLayout>
#include <QTextOption>
#include <QVBoxLayout>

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

} // namespace

// --- the row -------------------------------------------------------------------------------------------

ActivityFeedRow::ActivityFeedRow(ActivityFeedView* feed, const ActivityItem& item, QWidget* parent)
    : QWidget(parent)
    , m_feed(feed)
    , m_item(item)
{
    setObjectName(QStringLiteral("ActivityFeedRow"));
    installActivityFeedRowAccessibility();
    setAttribute(Qt::WA_Hover);
    // Reached by Tab (the feed keeps one row a Tab stop) and by the arrows, ringed while it holds
    // the focus; a click leaves the focus where it was.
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
    column->setContentsMargins(ActivityFeedRowLine::detailsIndent(modern), 0, 0, 0);
    const QStringList lines = detailLines(m_item);
    const QString tagsLine = m_item.tags.isEmpty() ? QString() : QStringLiteral("tags: ") + m_item.tags.join(QStringLiteral(", "));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool plainLine = i == 0 || (!tagsLine.isEmpty() && lines.at(i) == tagsLine);
        auto* label = plainLine ? new QLabel(lines.at(i), m_details) : new FeedTwoLineLabel(lines.at(i), m_details);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (i == 0) {
            label->setFont(ActivityFeedRowLine::summaryFont());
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
    setAccessibleDescription(accessibilityHint());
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
