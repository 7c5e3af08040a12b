#include "window/SessionStatusCardView.h"

#include "activity/TaskPlanView.h"
#include "app/BackendEndpointCalls.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/MotionRule.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleRole.h"
#include "platform/UserDefaults.h"
#include "trust/TrustSummaryCardView.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int kStatusCardSpacing = 8;
constexpr int kStatusHeaderSpacing = 6;
constexpr int kCollapsedPadding = 4;

// The card's quiet role: the secondary ink itself, as anything fainter stops reading at the
// header's 10 pixels.
QColor statusCardTertiary(const KavoTheme& theme)
{
    return theme.ink.secondary;
}

QLabel* statusCardLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

SessionStatusCardHeader::SessionStatusCardHeader(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("SessionStatusCardHeader"));
    setCursor(Qt::PointingHandCursor);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 2, 0, 2);
    m_row->setSpacing(kStatusHeaderSpacing);
    m_chevron = statusCardLabel(this);
    m_title = statusCardLabel(this);
    m_hint = statusCardLabel(this);
    m_hint->setText(tr("Click to expand"));
    m_row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    m_row->addWidget(m_title, 0, Qt::AlignVCenter);
    m_row->addStretch(1);
    m_row->addWidget(m_hint, 0, Qt::AlignVCenter);
}

void SessionStatusCardHeader::showState(bool collapsed, KavoLayout layout)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const bool modern = layout == KavoLayout::Modern;
    const QFont base = font();
    m_chevronSymbol = collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down");
    // The thin chevron reads in the primary ink at its 9 pixels.
    const QColor chevronColor = modern ? theme.ink.primary : theme.ink.secondary;
    const int chevronSize = modern ? 9 : KavoFonts::kCaptionPixelSize + 1;
    m_chevron->setPixmap(SymbolIcon::pixmap(m_chevronSymbol, chevronColor, chevronSize, devicePixelRatioF()));
    m_chevron->setFixedSize(chevronSize, chevronSize);

    if (modern) {
        QFont title = KavoFonts::withPixelSize(base, 10, true);
        title.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        m_title->setFont(title);
        m_title->setText(tr("SESSION STATUS"));
        setTextColor(m_title, statusCardTertiary(theme));
    } else {
        m_title->setFont(KavoFonts::withPixelSize(base, KavoFonts::kSubheadlinePixelSize + 1, true));
        m_title->setText(tr("Session status"));
        setTextColor(m_title, theme.ink.primary);
    }
    m_hint->setFont(KavoFonts::caption2(base));
    setTextColor(m_hint, statusCardTertiary(theme));
    m_hint->setVisible(collapsed && !modern);
    updateGeometry();
}

QString SessionStatusCardHeader::titleText() const
{
    return m_title->text();
}

bool SessionStatusCardHeader::isHintShown() const
{
    return !m_hint->isHidden();
}

QSize SessionStatusCardHeader::sizeHint() const
{
    return m_row->sizeHint();
}

void SessionStatusCardHeader::paintEvent(QPaintEvent*)
{
    // Plain style: the row's labels are the whole look, with a ring only for keyboard focus.
    if (!m_keyboardFocus)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeLookup::currentTheme().accent.base, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
}

void SessionStatusCardHeader::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    update();
}

void SessionStatusCardHeader::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    m_keyboardFocus = false;
    update();
}

SessionStatusCardView::SessionStatusCardView(ActivityViewModel* activity, BackendEndpoint* backend, QString threadID,
                                             QWidget* parent)
    : QWidget(parent), m_activity(activity), m_backend(backend), m_threadID(std::move(threadID))
{
    setObjectName(QStringLiteral("SessionStatusCardView"));
    m_stack = new QVBoxLayout(this);
    m_stack->setSpacing(kStatusCardSpacing);
    m_stack->setAlignment(Qt::AlignTop);
    m_header = new SessionStatusCardHeader(this);
    m_header->setAccessibleDescription(accessibleHint());
    AccessibleRole::showAsDisclosure(m_header, [this] { return !m_collapsed; });
    m_stack->addWidget(m_header);
    connect(m_header, &QAbstractButton::clicked, this, &SessionStatusCardView::toggleCollapsed);

    m_fold = new QVariantAnimation(this);
    UserDefaults::standard().observe(QString::fromLatin1(collapsedKey), this, [this] { applyStoredState(true); });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { refreshHeader(); });

    m_collapsed = UserDefaults::standard().boolValue(QString::fromLatin1(collapsedKey), false);
    rebuildBody(false);
    refreshHeader();
}

QString SessionStatusCardView::accessibleLabel(bool collapsed)
{
    return collapsed ? tr("Session status, collapsed") : tr("Session status, expanded");
}

QString SessionStatusCardView::accessibleHint()
{
    return tr("Toggle to show or hide trust summary and task plan");
}

void SessionStatusCardView::toggleCollapsed()
{
    m_collapsed = !m_collapsed;
    UserDefaults::standard().setValue(QString::fromLatin1(collapsedKey), m_collapsed);
    rebuildBody(true);
    refreshHeader();
}

void SessionStatusCardView::applyStoredState(bool animated)
{
    const bool stored = UserDefaults::standard().boolValue(QString::fromLatin1(collapsedKey), false);
    if (stored == m_collapsed)
        return;
    m_collapsed = stored;
    rebuildBody(animated);
    refreshHeader();
}

void SessionStatusCardView::rebuildBody(bool animated)
{
    m_fold->stop();
    m_fold->disconnect(this);
    const int padding = m_collapsed ? kCollapsedPadding : 0;
    m_stack->setContentsMargins(padding, padding, padding, padding);

    if (m_collapsed) {
        // Folded away: the embedded views leave the tree and start afresh when unfolded.
        if (!m_body)
            return;
        QWidget* leaving = m_body;
        m_body = nullptr;
        m_trustSummary = nullptr;
        m_taskPlan = nullptr;
        m_stack->removeWidget(leaving);
        leaving->hide();
        leaving->deleteLater();
        if (animated)
            m_lastAnimation = MotionRule::springUnlessCalm();
        return;
    }

    if (m_body)
        return;
    m_body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(kStatusCardSpacing);
    m_trustSummary = new TrustSummaryCardView(m_activity, m_backend, m_body);
    m_taskPlan = new TaskPlanView(m_backend, m_threadID, TaskPlanView::Style::activityEmbed, m_body);
    bodyLayout->addWidget(m_trustSummary);
    bodyLayout->addWidget(m_taskPlan);
    m_stack->addWidget(m_body);
    if (!animated)
        return;

    // Unfolding grows the body from nothing to its natural height.
    const MotionAnimation animation = MotionRule::springUnlessCalm();
    m_lastAnimation = animation;
    QPointer<QWidget> body = m_body;
    body->setMaximumHeight(0);
    animation.apply(m_fold);
    m_fold->setStartValue(0.0);
    m_fold->setEndValue(1.0);
    connect(m_fold, &QVariantAnimation::valueChanged, this, [body](const QVariant& value) {
        if (body)
            body->setMaximumHeight(qMax(0, int(value.toDouble() * body->sizeHint().height())));
    });
    connect(m_fold, &QVariantAnimation::finished, this, [body] {
        if (body)
            body->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    m_fold->start();
}

void SessionStatusCardView::refreshHeader()
{
    m_header->showState(m_collapsed, KavoLayoutEnvironment::layout(this));
    // The state is told as a state too, for readers that read it there.
    if (m_header->accessibleName() != accessibleLabel(m_collapsed)) {
        m_header->setAccessibleName(accessibleLabel(m_collapsed));
        AccessibleRole::tellExpandedChanged(m_header);
    }
}

bool SessionStatusCardView::event(QEvent* event)
{
    // The layout is the window's: the card reads it again once it shows in its window, which
    // may have taken it in with one of its ancestors after it was made.
    if (event->type() == KavoLayoutEnvironment::changeEventType() || event->type() == QEvent::ParentChange
        || event->type() == QEvent::Show)
        refreshHeader();
    return QWidget::event(event);
}
