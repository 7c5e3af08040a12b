#include "activity/ActivityFeedRow.h"

#include "activity/ActivityFeedView.h"
#include "activity/ActivityRedaction.h"
#include "activity/ActivitySources.h"
#include "activity/SubagentIndicator.h"
#include "chat/engine/WorkingStatus.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/MotionContextProvider.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "results/DisplayLinkedArrivalModifier.h"
#include "trust/TrustSeverity.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kFeedRowClassicTimeWidth = 58;
constexpr int kFeedRowClassicIndent = 66;
constexpr int kFeedRowModernIndent = 16;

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

// A capsule chip: the label draws its own rounded fill through a style sheet.
QLabel* feedRowChip(QWidget* parent)
{
    auto* chip = new QLabel(parent);
    chip->setTextFormat(Qt::PlainText);
    chip->setFont(KavoFonts::withPixelSize(chip->font(), KavoFonts::kCaption2PixelSize, true));
    return chip;
}

void styleFeedRowChip(QLabel* chip, const QColor& text, const QColor& fill)
{
    chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 2px 6px; }")
                            .arg(text.name(QColor::HexArgb), fill.name(QColor::HexArgb)));
}

QToolButton* feedRowTextButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ActivityFeedRow::ActivityFeedRow(ActivityFeedView* feed, const ActivityItem& item, QWidget* parent)
    : QWidget(parent)
    , m_feed(feed)
    , m_item(item)
{
    setObjectName(QStringLiteral("ActivityFeedRow"));
    setAttribute(Qt::WA_Hover);
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(8);
    rebuildLine();
    rebuildDetails();
    refresh();
}

void ActivityFeedRow::setItem(const ActivityItem& item)
{
    if (item == m_item)
        return;
    const QString before = structureKey();
    m_item = item;
    // A busy stream changes rows constantly: texts change in place, widgets only when the
    // line's parts differ (subagent badge, standing-permission badge, layout).
    if (structureKey() != before || structureKey() != m_builtStructure)
        rebuildLine();
    else
        fillLine();
    if (m_expandedShown || (m_feed && m_feed->isExpanded(m_item.id)))
        rebuildDetails();
    refresh();
}

QString ActivityFeedRow::structureKey() const
{
    const bool modern = m_feed && m_feed->kavoLayout() == KavoLayout::Modern;
    const std::optional<SubagentTracker::ActiveSubagent> subagent = m_feed ? m_feed->matchingSubagent(m_item) : std::nullopt;
    return QStringLiteral("%1|%2|%3").arg(modern).arg(subagent ? subagent->id : QStringLiteral("-")).arg(isStartedByGrant(m_item));
}

void ActivityFeedRow::fillLine()
{
    const QString redacted = redactActivityText(m_item.summary);
    m_time->setText(timeText(m_item.timestamp));
    m_summary->setText(redacted);
    m_summary->setToolTip(redacted);
    if (m_sourceChip)
        m_sourceChip->setText(sourceLabel(m_item.source));
    if (m_stateChip)
        m_stateChip->setText(m_item.state.toUpper());
    if (m_grantBadge)
        m_grantBadge->setToolTip(standingPermissionHelp(m_item.meta.value(QStringLiteral("ability_id"))));
    if (m_dot)
        m_dot->setAccessibleName(sourceLabel(m_item.source) + QStringLiteral(", ") + m_item.state);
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

QStringList ActivityFeedRow::detailLines(const ActivityItem& item)
{
    QStringList lines{redactActivityText(item.summary)};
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
    return m_feed && m_feed->canOpenThread(m_item) ? tr("Double-tap to open thread") : QString();
}

double ActivityFeedRow::rowOpacity() const
{
    return m_feed && m_feed->isSeen(m_item.id) ? 0.55 : 1.0;
}

void ActivityFeedRow::rebuildLine()
{
    const bool modern = m_feed && m_feed->kavoLayout() == KavoLayout::Modern;
    if (m_line) {
        m_column->removeWidget(m_line);
        delete m_line;
    }
    m_builtModern = modern;
    m_builtStructure = structureKey();
    m_time = m_sourceChip = m_stateChip = m_grantBadge = m_dot = m_summary = nullptr;
    m_indicator = nullptr;

    m_line = new QWidget(this);
    m_line->setObjectName(QStringLiteral("ActivityFeedRowLine"));
    m_line->installEventFilter(this);
    m_lineLayout = new QHBoxLayout(m_line);
    m_lineLayout->setContentsMargins(0, 0, 0, 0);
    m_lineLayout->setSpacing(8);
    m_column->insertWidget(0, m_line);

    const QString redacted = redactActivityText(m_item.summary);
    const bool canOpen = m_feed && m_feed->canOpenThread(m_item);
    const std::optional<SubagentTracker::ActiveSubagent> subagent =
        m_feed ? m_feed->matchingSubagent(m_item) : std::nullopt;

    m_time = new QLabel(timeText(m_item.timestamp), m_line);
    m_time->setFont(KavoFonts::withPixelSize(KavoFonts::monospaced(), KavoFonts::kCaption2PixelSize));
    m_summary = new QLabel(m_line);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_summary->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize + 1));
    m_summary->setText(redacted);
    m_summary->setToolTip(redacted);

    if (!modern) {
        m_time->setFixedWidth(kFeedRowClassicTimeWidth);
        m_lineLayout->setAlignment(Qt::AlignTop);
        m_lineLayout->addWidget(m_time, 0, Qt::AlignTop);
        if (subagent) {
            m_indicator = new SubagentIndicator(SubagentIndicator::Variant::inlineDot(*subagent), 10, false, m_line);
            m_lineLayout->addWidget(m_indicator, 0, Qt::AlignTop);
        } else {
            m_sourceChip = feedRowChip(m_line);
            m_sourceChip->setObjectName(QStringLiteral("ActivityFeedSourceChip"));
            m_sourceChip->setText(sourceLabel(m_item.source));
            m_sourceChip->setProperty("symbolName", sourceSymbol(m_item.source));
            m_lineLayout->addWidget(m_sourceChip, 0, Qt::AlignTop);
        }
        if (isStartedByGrant(m_item)) {
            m_grantBadge = feedRowChip(m_line);
            m_grantBadge->setText(tr("automatic"));
            m_grantBadge->setToolTip(standingPermissionHelp(m_item.meta.value(QStringLiteral("ability_id"))));
            m_lineLayout->addWidget(m_grantBadge, 0, Qt::AlignTop);
        }
        m_stateChip = feedRowChip(m_line);
        m_stateChip->setObjectName(QStringLiteral("ActivityFeedStateChip"));
        m_stateChip->setText(m_item.state.toUpper());
        m_lineLayout->addWidget(m_stateChip, 0, Qt::AlignTop);
        m_summary->setWordWrap(true);
        const int lineHeight = m_summary->fontMetrics().lineSpacing();
        m_summary->setMaximumHeight(lineHeight * 2 + 2);
        m_summary->setMinimumWidth(40);
        m_summary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_lineLayout->addWidget(m_summary, 1, Qt::AlignTop);
    } else {
        m_lineLayout->setAlignment(Qt::AlignVCenter);
        if (subagent) {
            m_indicator = new SubagentIndicator(SubagentIndicator::Variant::inlineDot(*subagent), 9, false, m_line);
            m_lineLayout->addWidget(m_indicator);
        } else {
            m_dot = new QLabel(m_line);
            m_dot->setObjectName(QStringLiteral("ActivityFeedStatusDot"));
            m_dot->setFixedSize(7, 7);
            m_dot->setAccessibleName(sourceLabel(m_item.source) + QStringLiteral(", ") + m_item.state);
            m_lineLayout->addWidget(m_dot);
        }
        m_summary->setWordWrap(false);
        m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_lineLayout->addWidget(m_summary, 1);
        m_lineLayout->addSpacing(8);
        m_lineLayout->addWidget(m_time);
    }

    m_open = feedRowTextButton(tr("Open"), m_line);
    m_open->setObjectName(QStringLiteral("ActivityFeedOpenButton"));
    m_open->setAccessibleName(tr("Open thread for this activity row"));
    m_open->setToolTip(tr("Open this thread in the chat"));
    m_open->setVisible(canOpen);
    connect(m_open, &QToolButton::clicked, this, [this] {
        if (m_feed)
            m_feed->openThread(m_item);
    });
    m_open->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize, true));
    m_toggle = feedRowTextButton(QString(), m_line);
    m_toggle->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaption2PixelSize));
    m_toggle->setObjectName(QStringLiteral("ActivityFeedDetailToggle"));
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        if (m_feed)
            m_feed->toggleExpanded(m_item.id);
    });
    // The modern line keeps the buttons' places while they are hidden.
    for (QWidget* button : {static_cast<QWidget*>(m_open), static_cast<QWidget*>(m_toggle)}) {
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(modern);
        button->setSizePolicy(policy);
    }
    m_lineLayout->addWidget(m_open, 0, modern ? Qt::Alignment() : Qt::AlignTop);
    m_lineLayout->addWidget(m_toggle, 0, modern ? Qt::Alignment() : Qt::AlignTop);
    m_line->setAccessibleDescription(accessibilityHint());
    fillLine();
    m_styledState.clear();
    m_appliedLook.clear();
}

void ActivityFeedRow::rebuildDetails()
{
    delete m_divider;
    delete m_details;
    m_divider = nullptr;
    m_details = nullptr;
    m_expandedShown = m_feed && m_feed->isExpanded(m_item.id);
    if (!m_expandedShown)
        return;
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("ActivityFeedRowDivider"));
    divider->setFixedHeight(1);
    m_divider = divider;
    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("ActivityFeedRowDetails"));
    auto* column = new QVBoxLayout(m_details);
    column->setSpacing(3);
    column->setContentsMargins(m_builtModern ? kFeedRowModernIndent : kFeedRowClassicIndent, 0, 0, 0);
    const QStringList lines = detailLines(m_item);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto* label = new QLabel(lines.at(i), m_details);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (i == 0) {
            label->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize + 1));
            label->setContentsMargins(0, 0, 0, 4);
            label->setObjectName(QStringLiteral("ActivityFeedDetailSummary"));
        } else {
            const bool tagsLine = lines.at(i).startsWith(QLatin1String("tags: ")) && !m_item.tags.isEmpty()
                                  && lines.at(i) == QStringLiteral("tags: ") + m_item.tags.join(QStringLiteral(", "));
            label->setFont(KavoFonts::withPixelSize(tagsLine ? font() : KavoFonts::monospaced(), KavoFonts::kCaption2PixelSize));
        }
        column->addWidget(label);
    }
    m_column->addWidget(m_divider);
    m_column->addWidget(m_details);
    m_appliedLook.clear();
}

void ActivityFeedRow::refresh()
{
    if (!m_feed)
        return;
    const bool modern = m_feed->kavoLayout() == KavoLayout::Modern;
    if (structureKey() != m_builtStructure) {
        rebuildLine();
        rebuildDetails();
    }
    if (m_feed->isExpanded(m_item.id) != m_expandedShown)
        rebuildDetails();
    const KavoTheme theme = ThemeController::currentTheme();
    const bool expanded = m_feed->isExpanded(m_item.id);
    const bool hovered = m_feed->hoveredID() == m_item.id;
    const QColor status = feedRowStatusColor(theme, m_item.state);
    // Restyling every row on every batch of a busy stream would cost more than a frame: the
    // look is applied again only when something it depends on changed.
    const QString look = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                             .arg(m_builtStructure, status.name(QColor::HexArgb), theme.ink.primary.name(QColor::HexArgb),
                                  theme.ink.secondary.name(QColor::HexArgb), theme.accent.base.name(QColor::HexArgb))
                             .arg(expanded)
                             .arg(hovered)
                             .arg(QString::number(rowOpacity()) + (m_feed->canOpenThread(m_item) ? u'o' : u'-')
                                  + (m_details ? u'd' : u'-'));
    if (look == m_appliedLook)
        return;
    m_appliedLook = look;

    m_column->setContentsMargins(10, modern ? 6 : 8, 10, modern ? 6 : 8);
    m_toggle->setText(expanded ? tr("Less") : tr("More"));
    m_toggle->setAccessibleName(expanded ? tr("Show less detail") : tr("Show more detail"));
    setTextColor(m_toggle, theme.ink.secondary);
    setTextColor(m_open, theme.accent.base);
    setTextColor(m_summary, theme.ink.primary);
    setTextColor(m_time, modern ? withAlpha(theme.ink.secondary, 0.7) : theme.ink.secondary);
    // Style sheets are costly to apply: only when the colours changed.
    const QString styled = status.name(QColor::HexArgb) + theme.ink.secondary.name(QColor::HexArgb);
    if (styled != m_styledState) {
        m_styledState = styled;
        if (m_sourceChip)
            styleFeedRowChip(m_sourceChip, theme.ink.secondary, withAlpha(theme.ink.secondary, 0.16));
        if (m_grantBadge)
            styleFeedRowChip(m_grantBadge, theme.ink.secondary, withAlpha(theme.ink.secondary, 0.16));
        if (m_stateChip)
            styleFeedRowChip(m_stateChip, status, withAlpha(status, 0.14));
    }
    if (m_dot) {
        m_dot->setPixmap(SymbolIcon::pixmap(QStringLiteral("circle.fill"), status, 7, devicePixelRatioF()));
        m_dot->setScaledContents(true);
    }
    if (modern) {
        m_open->setVisible(m_feed->canOpenThread(m_item) && hovered);
        m_toggle->setVisible(hovered);
    } else {
        m_open->setVisible(m_feed->canOpenThread(m_item));
        m_toggle->setVisible(true);
    }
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
    m_line->setAccessibleDescription(accessibilityHint());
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
    const KavoTheme theme = ThemeController::currentTheme();
    const bool modern = m_feed->kavoLayout() == KavoLayout::Modern;
    const bool hovered = m_feed->hoveredID() == m_item.id;
    const double alpha = modern ? (hovered ? 0.12 : 0.05) : (hovered ? 0.14 : 0.08);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = modern ? theme.radius.sm : 10;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, withAlpha(theme.ink.secondary, alpha));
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

bool ActivityFeedRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_line && event->type() == QEvent::MouseButtonDblClick && m_feed) {
        if (m_feed->canOpenThread(m_item))
            m_feed->openThread(m_item);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
