#include "activity/SubagentStatusAffordance.h"

#include "activity/ShortRelativeTime.h"
#include "activity/SubagentIndicator.h"
#include "activity/SubagentTracker.h"
#include "design/ColorAlpha.h"
#include "design/EntranceTransition.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/MotionSurfaceSwitch.h"
#include "design/PopupPlacement.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

MotionAnimation subagentMotion(const MotionContext& context, const MotionAnimation& standard, const MotionAnimation& vivid)
{
    return MotionRule::animation(standard, vivid, context);
}

void paintSubagentCapsule(QWidget* widget)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QRectF bounds = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(theme.surface.separator, 0.5));
    painter.setBrush(withAlpha(theme.surface.raised, 0.8)); // the thin material
    painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
}

} // namespace

SubagentStatusAffordance::SubagentStatusAffordance(SubagentTracker* tracker, QWidget* parent)
    : QWidget(parent)
    , m_tracker(tracker)
    , m_content(new QWidget(this))
    , m_indicator(new SubagentIndicator(SubagentIndicator::Variant::stacked({}), 18, false, m_content))
    , m_countLabel(new QLabel(m_content))
{
    setObjectName(QStringLiteral("SubagentStatusAffordance"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(8, 4, 8, 4);
    outer->addWidget(m_content);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_indicator, 0, Qt::AlignVCenter);
    row->addWidget(m_countLabel, 0, Qt::AlignVCenter);
    m_countLabel->setTextFormat(Qt::PlainText);
    QFont countFont = KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize);
    countFont.setWeight(QFont::Medium);
    m_countLabel->setFont(countFont);

    if (m_tracker) {
        connect(m_tracker, &SubagentTracker::activeChanged, this, &SubagentStatusAffordance::refresh);
        connect(m_tracker, &SubagentTracker::recentlyCompletedChanged, this, &SubagentStatusAffordance::refresh);
    }
    connect(&MotionContextProvider::shared(), &MotionContextProvider::surfaceSwitchChanged, this,
            [this](MotionSurfaceSwitch surface, bool) {
                if (surface == MotionSurfaceSwitch::SubagentIndicators)
                    refresh();
            });
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setTextColor(m_countLabel, theme.ink.primary);
        update();
    });
    refresh();
}

QString SubagentStatusAffordance::countText() const
{
    return m_state == DisplayState::count ? m_countLabel->text() : QString();
}

bool SubagentStatusAffordance::isPopoverShown() const
{
    return m_popover && m_popover->isVisible();
}

MotionAnimation SubagentStatusAffordance::runningCountAnimation(const MotionContext& context)
{
    return subagentMotion(context, MotionAnimation::spring(0.44, 0.58), MotionAnimation::spring(0.55, 0.53));
}

MotionAnimation SubagentStatusAffordance::finishedCountAnimation(const MotionContext& context)
{
    return subagentMotion(context, MotionAnimation::spring(0.34, 1.0), MotionAnimation::spring(0.425, 0.95));
}

MotionAnimation SubagentStatusAffordance::listAnimation(const MotionContext& context)
{
    return finishedCountAnimation(context);
}

void SubagentStatusAffordance::refresh()
{
    const QList<SubagentTracker::ActiveSubagent> active =
        m_tracker ? m_tracker->active() : QList<SubagentTracker::ActiveSubagent>{};
    const QList<SubagentTracker::ActiveSubagent> finished =
        m_tracker ? m_tracker->recentlyCompleted() : QList<SubagentTracker::ActiveSubagent>{};
    const bool enabled = MotionContextProvider::shared().isSurfaceOn(MotionSurfaceSwitch::SubagentIndicators);

    DisplayState next = DisplayState::count;
    if (!enabled || (active.isEmpty() && finished.isEmpty()))
        next = DisplayState::hidden;
    else if (active.isEmpty())
        next = DisplayState::finishing;

    const MotionContext motion = MotionContextProvider::shared().context();
    const bool runningChanged = active.size() != m_shownActiveCount;
    const bool finishedChanged = finished.size() != m_shownFinishedCount;
    m_shownActiveCount = active.size();
    m_shownFinishedCount = finished.size();
    // The running count's animation governs when both counts change.
    if (runningChanged)
        m_lastAnimation = runningCountAnimation(motion);
    else if (finishedChanged)
        m_lastAnimation = finishedCountAnimation(motion);

    const DisplayState previous = m_state;
    m_state = next;
    switch (next) {
    case DisplayState::hidden:
        break;
    case DisplayState::finishing:
        m_indicator->setVariant(SubagentIndicator::Variant::finishing(finished.last()));
        m_countLabel->hide();
        setToolTip(QString());
        setCursor(Qt::ArrowCursor);
        break;
    case DisplayState::count:
        m_indicator->setVariant(SubagentIndicator::Variant::stacked(active));
        m_countLabel->setText(QStringLiteral("%1 working").arg(active.size()));
        m_countLabel->show();
        setToolTip(QStringLiteral("Subagents currently running. Click to inspect."));
        setCursor(Qt::PointingHandCursor);
        break;
    }
    setAccessibleName(next == DisplayState::count ? m_countLabel->text() : m_indicator->accessibleName());
    if (next != DisplayState::count && m_popover)
        m_popover->hide(); // the popover closes with its button
    setVisible(next != DisplayState::hidden);
    if (next != previous && next != DisplayState::hidden && (runningChanged || finishedChanged))
        EntranceTransition::play(m_content, m_lastAnimation);
    m_indicator->adjustSize();
    updateGeometry();
    adjustSize();
}

void SubagentStatusAffordance::togglePopover()
{
    if (m_state != DisplayState::count)
        return;
    if (isPopoverShown()) {
        m_popover->hide();
        return;
    }
    if (!m_popover)
        m_popover = new SubagentPopover(m_tracker, this);
    m_popover->adjustSize();
    m_popover->move(PopupPlacement::under(this, m_popover->size(), PopupAlignment::centred, 4));
    m_popover->show();
}

void SubagentStatusAffordance::paintEvent(QPaintEvent*)
{
    paintSubagentCapsule(this);
}

void SubagentStatusAffordance::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        togglePopover();
    QWidget::mouseReleaseEvent(event);
}

SubagentPopover::SubagentPopover(SubagentTracker* tracker, QWidget* parent)
    : QWidget(parent, Qt::Popup)
    , m_tracker(tracker)
    , m_idle(new QLabel(QStringLiteral("Idle"), this))
    , m_divider(new QFrame(this))
    , m_scroll(new QScrollArea(this))
    , m_rows(new QWidget)
{
    setObjectName(QStringLiteral("SubagentPopover"));
    setFixedWidth(fixedWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Subagents working"), this);
    title->setObjectName(QStringLiteral("SubagentPopoverTitle"));
    title->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kBodyPixelSize, true));
    title->setContentsMargins(12, 0, 12, 0);
    column->addWidget(title);
    m_idle->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize));
    m_idle->setContentsMargins(12, 0, 12, 12);
    column->addWidget(m_idle);
    static_cast<QFrame*>(m_divider)->setFrameShape(QFrame::HLine);
    m_divider->setFixedHeight(1);
    column->addWidget(m_divider);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(m_rows);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rows->setAutoFillBackground(false);
    column->addWidget(m_scroll);
    auto* rowsColumn = new QVBoxLayout(m_rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);

    ThemeLookup::bindTheme(this, [this, title](const KavoTheme& theme) {
        setTextColor(title, theme.ink.primary);
        setTextColor(m_idle, theme.ink.secondary);
        rebuildRows();
        update();
    });
    if (m_tracker) {
        connect(m_tracker, &SubagentTracker::activeChanged, this, [this] {
            m_lastListAnimation = SubagentStatusAffordance::listAnimation(MotionContextProvider::shared().context());
            rebuildRows();
        });
    }
    rebuildRows();
}

int SubagentPopover::rowCount() const
{
    return m_rows->layout()->count();
}

bool SubagentPopover::isIdle() const
{
    return !m_idle->isHidden();
}

void SubagentPopover::rebuildRows()
{
    const QList<SubagentTracker::ActiveSubagent> active =
        m_tracker ? m_tracker->active() : QList<SubagentTracker::ActiveSubagent>{};
    QLayout* rows = m_rows->layout();
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_idle->setVisible(active.isEmpty());
    m_divider->setVisible(!active.isEmpty());
    m_scroll->setVisible(!active.isEmpty());
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A handful of running subagents at most: one small widget row each.
    for (const SubagentTracker::ActiveSubagent& entry : active) {
        auto* row = new QWidget(m_rows);
        row->setObjectName(entry.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(10);
        line->addWidget(new SubagentIndicator(SubagentIndicator::Variant::single(entry), 22, false, row), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* label = new QLabel(row);
        label->setTextFormat(Qt::PlainText);
        QFont labelFont = KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize + 1);
        labelFont.setWeight(QFont::Medium);
        label->setFont(labelFont);
        label->setText(QFontMetrics(labelFont).elidedText(entry.label, Qt::ElideRight, 170));
        label->setToolTip(entry.label);
        setTextColor(label, theme.ink.primary);
        auto* subtitle = new QLabel(row);
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaption2PixelSize));
        subtitle->setWordWrap(true);
        const QFontMetrics subtitleMetrics(subtitle->font());
        subtitle->setMaximumHeight(subtitleMetrics.lineSpacing() * 2);
        subtitle->setText(entry.subtitle);
        setTextColor(subtitle, theme.ink.secondary);
        texts->addWidget(label);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        auto* time = new QLabel(shortRelativeTime(entry.startedAt, now), row);
        time->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaption2PixelSize));
        setTextColor(time, withAlpha(theme.ink.secondary, 0.7));
        line->addWidget(time, 0, Qt::AlignVCenter);
        rows->addWidget(row);
    }
    m_rows->adjustSize();
    m_scroll->setFixedHeight(std::min(maximumListHeight, m_rows->sizeHint().height()));
    adjustSize();
}

void SubagentPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const KavoTheme theme = ThemeLookup::currentTheme();
    painter.fillRect(rect(), theme.surface.panel);
    painter.setPen(theme.surface.separator);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
