#include "activity/AttentionStripView.h"

#include "activity/ActivityViewModel.h"
#include "app/PythonBackend.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "design/ColorAlpha.h"
#include "design/InlineStatusBanner.h"
#include "design/KavoFonts.h"
#include "design/KavoLayout.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace {

QColor attentionTint(TrustSeverity severity, const KavoTheme& theme)
{
    return InlineStatusBanner::tone(theme, severity);
}

// One pill: a full-width card in the modern layout, a compact capsule in the classic one.
class AttentionPillButton : public QAbstractButton
{
public:
    AttentionPillButton(const AttentionStripView::AttentionPill& pill, bool card, QWidget* parent)
        : QAbstractButton(parent)
        , m_pill(pill)
        , m_card(card)
    {
        setCursor(Qt::PointingHandCursor);
        setToolTip(pill.toolTip());
        setAccessibleName(pill.accessibilityLabel());
        if (card)
            setAccessibleDescription(pill.actionWord());
        // A compact pill gives up width down to its minimum when the strip is narrow.
        setSizePolicy(card ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
        // A click leaves the focus where it was; Tab reaches the pill and rings it.
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics label(labelFont());
        const QFontMetrics detail(detailFont());
        if (m_card) {
            const int texts = label.height() + 2 + detail.height();
            const int action = QFontMetrics(actionFont()).horizontalAdvance(m_pill.actionWord()) + 3 + 8;
            return QSize(12 + 15 + 10 + std::max(label.horizontalAdvance(m_pill.label), detail.horizontalAdvance(m_pill.detail))
                             + 8 + action + 12,
                         12 + std::max(texts, 18) + 12);
        }
        const int textWidth = std::max(label.horizontalAdvance(m_pill.label), detail.horizontalAdvance(m_pill.detail));
        return QSize(10 + 11 + 6 + textWidth + 10, 6 + label.height() + detail.height() + 6);
    }

    QSize minimumSizeHint() const override
    {
        if (m_card)
            return QAbstractButton::minimumSizeHint();
        const QSize hint = sizeHint();
        return QSize(std::min(hint.width(), 10 + 11 + 6 + 40 + 10), hint.height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KavoTheme theme = ThemeLookup::currentTheme();
        const QColor tint = attentionTint(m_pill.severity, theme);
        const qreal radius = m_card ? theme.radius.md : 8;
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(withAlpha(tint, m_card ? 0.75 : 0.5), 1));
        painter.setBrush(withAlpha(tint, m_card ? (isDown() ? 0.24 : 0.16) : (isDown() ? 0.26 : 0.18)));
        painter.drawRoundedRect(shape, radius, radius);

        const QFontMetrics label(labelFont());
        const QFontMetrics detail(detailFont());
        const qreal dpr = devicePixelRatioF();
        if (m_card) {
            painter.drawPixmap(QRectF(12, 12, 15, 15), SymbolIcon::pixmap(m_pill.symbol, tint, 15, dpr), QRectF(0, 0, 15 * dpr, 15 * dpr));
            const QFontMetrics action(actionFont());
            const int actionWidth = action.horizontalAdvance(m_pill.actionWord());
            const int right = width() - 12;
            const int textLeft = 12 + 15 + 10;
            const int textWidth = std::max(0, right - 8 - 3 - 8 - actionWidth - textLeft);
            painter.setFont(labelFont());
            painter.setPen(theme.ink.primary);
            painter.drawText(QRect(textLeft, 12, textWidth, label.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             label.elidedText(m_pill.label, Qt::ElideRight, textWidth));
            painter.setFont(detailFont());
            painter.setPen(theme.ink.secondary);
            painter.drawText(QRect(textLeft, 12 + label.height() + 2, textWidth, detail.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             detail.elidedText(m_pill.detail, Qt::ElideRight, textWidth));
            const int middle = 12 + (label.height() + 2 + detail.height()) / 2;
            painter.setFont(actionFont());
            painter.setPen(tint);
            painter.drawText(QRect(right - 8 - 3 - actionWidth, middle - action.height() / 2, actionWidth, action.height()),
                             Qt::AlignCenter, m_pill.actionWord());
            painter.drawPixmap(QRectF(right - 8, middle - 4, 8, 8), SymbolIcon::pixmap(QStringLiteral("chevron.right"), tint, 8, dpr),
                               QRectF(0, 0, 8 * dpr, 8 * dpr));
            paintFocusRing(painter, theme, radius);
            return;
        }
        const int middle = height() / 2;
        painter.drawPixmap(QRectF(10, middle - 5.5, 11, 11), SymbolIcon::pixmap(m_pill.symbol, tint, 11, dpr),
                           QRectF(0, 0, 11 * dpr, 11 * dpr));
        const int textLeft = 10 + 11 + 6;
        const int textWidth = std::max(0, width() - textLeft - 10);
        // A strip narrower than its pills shortens their texts with an ellipsis instead of cutting them.
        painter.setFont(labelFont());
        painter.setPen(tint);
        painter.drawText(QRect(textLeft, 6, textWidth, label.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         label.elidedText(m_pill.label, Qt::ElideRight, textWidth));
        painter.setFont(detailFont());
        painter.setPen(withAlpha(tint, 0.7));
        painter.drawText(QRect(textLeft, 6 + label.height(), textWidth, detail.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         detail.elidedText(m_pill.detail, Qt::ElideRight, textWidth));
        paintFocusRing(painter, theme, radius);
    }

    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusOutEvent(event);
        update();
    }

private:
    void paintFocusRing(QPainter& painter, const KavoTheme& theme, qreal radius) const
    {
        if (!hasFocus())
            return;
        painter.setPen(QPen(theme.accent.base, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }

    QFont labelFont() const
    {
        return KavoFonts::withPixelSize(font(), m_card ? KavoFonts::kSubheadlinePixelSize + 1 : KavoFonts::kCaptionPixelSize, true);
    }
    QFont detailFont() const
    {
        return KavoFonts::withPixelSize(font(), m_card ? KavoFonts::kCaptionPixelSize : KavoFonts::kCaption2PixelSize - 1);
    }
    QFont actionFont() const { return KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize, true); }

    AttentionStripView::AttentionPill m_pill;
    bool m_card;
};

} // namespace

QString AttentionStripView::AttentionPill::actionWord() const
{
    switch (kind) {
    case AttentionKind::shell: return QStringLiteral("Review");
    case AttentionKind::backend: return QStringLiteral("Retry");
    case AttentionKind::errors: return QStringLiteral("Show");
    }
    return {};
}

QString AttentionStripView::AttentionPill::accessibilityLabel() const
{
    return TrustSeverities::label(severity) + QStringLiteral(": ") + label + QStringLiteral(", ") + detail;
}

QString AttentionStripView::AttentionPill::toolTip() const
{
    return label + QStringLiteral(" \u2014 ") + detail;
}

AttentionStripView::AttentionStripView(ActivityViewModel* activity, ShellConfirmPoller* shellPoller, PythonBackend* backend,
                                       std::function<void(AttentionKind)> onAction, QWidget* parent)
    : QWidget(parent)
    , m_activity(activity)
    , m_shellPoller(shellPoller)
    , m_backend(backend)
    , m_onAction(std::move(onAction))
    , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    setObjectName(QStringLiteral("AttentionStripView"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    if (m_activity)
        connect(m_activity, &ActivityViewModel::recentItemsChanged, this, &AttentionStripView::rebuild);
    if (m_shellPoller)
        connect(m_shellPoller, &ShellConfirmPoller::stateChanged, this, &AttentionStripView::rebuild);
    if (m_backend)
        connect(m_backend, &PythonBackend::stateChanged, this, &AttentionStripView::rebuild);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { rebuild(); });
    rebuild();
}

const QStringList& AttentionStripView::failureStates()
{
    static const QStringList states{QStringLiteral("error"), QStringLiteral("failed"),
                                    QStringLiteral("coordinator_finalize_failed"), QStringLiteral("observation_subscribe_failed")};
    return states;
}

QString AttentionStripView::kindRawValue(AttentionKind kind)
{
    switch (kind) {
    case AttentionKind::shell: return QStringLiteral("shell");
    case AttentionKind::backend: return QStringLiteral("backend");
    case AttentionKind::errors: return QStringLiteral("errors");
    }
    return {};
}

std::optional<AttentionStripView::AttentionKind> AttentionStripView::kindFromRawValue(const QString& raw)
{
    for (AttentionKind kind : {AttentionKind::shell, AttentionKind::backend, AttentionKind::errors}) {
        if (kindRawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QList<AttentionStripView::AttentionPill> AttentionStripView::buildPills(const Inputs& inputs)
{
    QList<AttentionPill> pills;
    if (inputs.hasPendingPrompt) {
        QString detail = QStringLiteral("Confirm access");
        if (inputs.pendingKind == QStringLiteral("applescript"))
            detail = QStringLiteral("App control");
        else if (inputs.pendingType == QStringLiteral("shell"))
            detail = QStringLiteral("Shell command");
        pills.append({AttentionKind::shell, QStringLiteral("Action needed"), detail, QStringLiteral("hand.raised.fill"),
                      TrustSeverity::warn});
    }
    if (inputs.backendFailed)
        pills.append({AttentionKind::backend, QStringLiteral("Backend down"), QStringLiteral("Click to retry"),
                      QStringLiteral("bolt.horizontal.circle"), TrustSeverity::block});
    int failures = 0;
    const qsizetype first = std::max<qsizetype>(0, inputs.recentItems.size() - recentFailureWindow);
    for (qsizetype i = inputs.recentItems.size() - 1; i >= first; --i) {
        if (failureStates().contains(inputs.recentItems[i].state.toLower()))
            ++failures;
    }
    if (failures > 0)
        pills.append({AttentionKind::errors, QStringLiteral("Recent failures"),
                      QStringLiteral("%1 error%2").arg(failures).arg(failures == 1 ? QString() : QStringLiteral("s")),
                      QStringLiteral("exclamationmark.triangle.fill"), TrustSeverity::warn});
    return pills;
}

AttentionStripView::Inputs AttentionStripView::currentInputs() const
{
    Inputs inputs;
    if (m_shellPoller) {
        inputs.hasPendingPrompt = m_shellPoller->hasPendingPrompt();
        inputs.pendingKind = m_shellPoller->pendingKind();
        inputs.pendingType = m_shellPoller->pendingType();
    }
    inputs.backendFailed = m_backend && m_backend->state().isFailed();
    if (m_activity) {
        const QList<ActivityItem>& recent = m_activity->recentItems();
        inputs.recentItems = recent.mid(std::max<qsizetype>(0, recent.size() - recentFailureWindow));
    }
    return inputs;
}

QList<AttentionStripView::AttentionPill> AttentionStripView::pills() const
{
    return buildPills(currentInputs());
}

QList<QWidget*> AttentionStripView::pillButtons() const
{
    return m_buttons;
}

bool AttentionStripView::event(QEvent* event)
{
    // The layout belongs to the window, so a new parent may bring another one.
    if (event->type() == KavoLayoutEnvironment::changeEventType() || event->type() == QEvent::ParentChange)
        rebuild();
    // Placed inside a column that reaches its window later: the window's layout is read when shown.
    else if (event->type() == QEvent::Show && KavoLayoutEnvironment::layout(this) != m_builtLayout)
        rebuild();
    return QWidget::event(event);
}

void AttentionStripView::rebuild()
{
    // Later: a press whose handler changes the state must not delete its own button.
    for (QWidget* button : std::as_const(m_buttons)) {
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();
    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item;
    const QList<AttentionPill> current = pills();
    m_builtLayout = KavoLayoutEnvironment::layout(this);
    const bool modern = m_builtLayout == KavoLayout::Modern;
    m_layout->setDirection(modern ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    setAccessibleName(modern ? QStringLiteral("Needs attention") : QStringLiteral("Attention strip"));
    for (const AttentionPill& pill : current) {
        auto* button = new AttentionPillButton(pill, modern, this);
        const AttentionKind kind = pill.kind;
        connect(button, &QAbstractButton::clicked, this, [this, kind] {
            if (m_onAction)
                m_onAction(kind);
        });
        m_layout->addWidget(button, 0, modern ? Qt::Alignment() : Qt::AlignVCenter);
        m_buttons.append(button);
    }
    if (!modern)
        m_layout->addStretch(1);
    // No pills: no space taken. Not yet placed in a window, it is not shown on its own (that
    // would open a window of its own): the parent that takes it shows it.
    if (!isWindow() || current.isEmpty())
        setVisible(!current.isEmpty());
    updateGeometry();
}
