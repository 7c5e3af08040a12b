#include "mesh/MeshPeerCard.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "mesh/MeshSectionBox.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

MeshPeerCard::MeshPeerCard(const QString& host, const QString& fingerprint, bool isOnline, bool isTrusted,
                           std::optional<TrafficDirection> lastDirection, QWidget* parent)
    : QFrame(parent)
    , m_isOnline(isOnline)
    , m_isTrusted(isTrusted)
    , m_lastDirection(lastDirection)
    , m_badge(new QLabel(this))
    , m_content(new QVBoxLayout)
{
    setObjectName(QStringLiteral("MeshPeerCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* dot = new QLabel(this);
    dot->setObjectName(QStringLiteral("MeshPeerOnlineDot"));
    dot->setFixedSize(8, 8);
    header->addWidget(dot, 0, Qt::AlignVCenter);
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
    m_badge->setAccessibleName(badgeAccessibleName());
    column->addLayout(header);
    column->addLayout(m_content);
    if (!isOnline) {
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.65);
        setGraphicsEffect(dim);
    }
    ThemeLookup::bindTheme(this, [this, dot](const KavoTheme& theme) {
        const QColor dotColor = m_isOnline ? theme.status.ok : withAlpha(theme.ink.secondary, 0.5);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(dotColor.name(QColor::HexArgb)));
        m_badge->setPixmap(SymbolIcon::tinted(m_isTrusted ? QStringLiteral("checkmark.seal") : QStringLiteral("exclamationmark.shield"),
                                              m_isTrusted ? theme.status.ok : theme.status.warn)
                               .pixmap(14, 14));
        update();
    });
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
