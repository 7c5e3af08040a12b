#include "mesh/MeshPeerCard.h"

#include "design/BreathingOpacity.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/RestingOpacityEffect.h"
#include "design/StatusDot.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "mesh/MeshSectionBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr qreal kOfflineCardOpacity = 0.65;

} // namespace

MeshPeerCard::MeshPeerCard(const QString& host, const QString& fingerprint, bool isOnline, bool isTrusted,
                           std::optional<TrafficDirection> lastDirection, QWidget* parent)
    : QFrame(parent)
    , m_isOnline(isOnline)
    , m_isTrusted(isTrusted)
    , m_lastDirection(lastDirection)
    , m_dot(new StatusDot(QColor(), 8, this))
    , m_badge(new QLabel(this))
    , m_content(new QVBoxLayout)
    , m_dim(new RestingOpacityEffect(this))
    , m_pulse(new BreathingOpacity(m_dot))
{
    setObjectName(QStringLiteral("MeshPeerCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_dot->setObjectName(QStringLiteral("MeshPeerOnlineDot"));
    header->addWidget(m_dot, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* hostLabel = makeMeshLabel(host, MeshTextStyle::Subheadline, MeshTextTone::Primary, this);
    QFont hostFont = hostLabel->font();
    hostFont.setWeight(QFont::Medium);
    hostLabel->setFont(hostFont);
    titles->addWidget(hostLabel);
    QLabel* print = makeMeshLabel(fingerprint, MeshTextStyle::Caption2, MeshTextTone::Secondary, this);
    QFont mono = KavoFonts::monospaced();
    mono.setPixelSize(KavoFonts::kCaption2PixelSize);
    print->setFont(mono);
    print->setWordWrap(false);
    print->setToolTip(fingerprint);
    titles->addWidget(print);
    header->addLayout(titles, 1);
    header->addWidget(m_badge, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addLayout(m_content);
    setGraphicsEffect(m_dim);
    connect(&MotionContextProvider::shared(), &MotionContextProvider::contextChanged, this, &MeshPeerCard::refreshPulse);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) {
        showBadge();
        showFlags(m_change ? m_change->currentValue().toReal() : 1.0);
        update();
    });
    refreshPulse();
}

void MeshPeerCard::setOnline(bool online)
{
    if (online == m_isOnline)
        return;
    m_isOnline = online;
    refreshPulse();
    animateChange();
}

void MeshPeerCard::setTrusted(bool trusted)
{
    if (trusted == m_isTrusted)
        return;
    m_isTrusted = trusted;
    showBadge();
    animateChange();
}

bool MeshPeerCard::isPulsing() const
{
    return m_pulse->isActive();
}

qreal MeshPeerCard::cardOpacity() const
{
    return m_dim->opacity();
}

void MeshPeerCard::refreshPulse()
{
    m_pulse->setActive(m_isOnline && !MotionContextProvider::shared().isSuppressed());
}

void MeshPeerCard::animateChange()
{
    delete m_change;
    m_change = new QVariantAnimation(this);
    MotionRule::defaultSpring().apply(m_change);
    m_change->setStartValue(0.0);
    m_change->setEndValue(1.0);
    connect(m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { showFlags(value.toReal()); });
    connect(m_change, &QVariantAnimation::finished, this, [this] {
        m_change->deleteLater();
        m_change = nullptr;
        showFlags(1.0);
    });
    showFlags(0.0);
    m_change->start();
}

void MeshPeerCard::showFlags(qreal progress)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor online = theme.status.ok;
    const QColor offline = withAlpha(theme.ink.secondary, 0.5);
    // A spring may overshoot; the opacity stays within its two ends.
    const qreal settled = std::clamp(progress, 0.0, 1.0);
    const qreal from = m_isOnline ? kOfflineCardOpacity : 1.0;
    const qreal to = m_isOnline ? 1.0 : kOfflineCardOpacity;
    m_dim->setOpacity(from + (to - from) * settled);
    m_dot->setColor(m_isOnline ? mixedColor(offline, online, settled) : mixedColor(online, offline, settled));
}

void MeshPeerCard::showBadge()
{
    // Drawn once per trust or theme change, not on each frame of the card's spring.
    const KavoTheme theme = ThemeLookup::currentTheme();
    m_badge->setPixmap(SymbolIcon::tinted(m_isTrusted ? QStringLiteral("checkmark.seal") : QStringLiteral("exclamationmark.shield"),
                                          m_isTrusted ? theme.status.ok : theme.status.warn)
                           .pixmap(14, 14));
    m_badge->setAccessibleName(badgeAccessibleName());
}

QString MeshPeerCard::badgeAccessibleName() const
{
    return m_isTrusted ? QStringLiteral("Trusted peer") : QStringLiteral("Untrusted peer");
}

void MeshPeerCard::paintEvent(QPaintEvent*)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    painter.fillPath(shape, withAlpha(theme.surface.raised, 0.85));
    painter.setPen(QPen(withAlpha(theme.ink.secondary, 0.2), 1));
    painter.drawPath(shape);
    if (m_lastDirection) {
        // The side the last traffic went through: incoming on the leading edge, outgoing trailing.
        const bool incoming = *m_lastDirection == TrafficDirection::incoming;
        const QColor tint = incoming ? theme.status.info : theme.accent.base;
        QLinearGradient glow(incoming ? box.topLeft() : box.topRight(),
                             incoming ? box.topLeft() + QPointF(14, 0) : box.topRight() - QPointF(14, 0));
        glow.setColorAt(0, withAlpha(tint, 0.45));
        glow.setColorAt(1, withAlpha(tint, 0.0));
        painter.fillPath(shape, glow);
    }
}
