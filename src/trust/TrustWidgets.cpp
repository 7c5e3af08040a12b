#include "trust/TrustWidgets.h"

#include "platform/AccessibleRole.h"
#include "design/KavoTheme.h"

#include <QPainter>
#include <QPalette>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

QString trustSeveritySymbol(TrustSeverity severity)
{
    switch (severity) {
    case TrustSeverity::ok: return QStringLiteral("checkmark.circle.fill");
    case TrustSeverity::info: return QStringLiteral("info.circle.fill");
    case TrustSeverity::warn: return QStringLiteral("exclamationmark.triangle.fill");
    case TrustSeverity::block: return QStringLiteral("xmark.octagon.fill");
    }
    return {};
}

QColor trustSeverityColor(TrustSeverity severity, const KavoTheme& theme)
{
    switch (severity) {
    case TrustSeverity::ok: return theme.status.ok;
    case TrustSeverity::info: return theme.status.info;
    case TrustSeverity::warn: return theme.status.warn;
    case TrustSeverity::block: return theme.status.block;
    }
    return theme.status.info;
}

void applyTrustPalette(QWidget* widget, const KavoTheme& theme)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, theme.surface.canvas);
    palette.setColor(QPalette::WindowText, theme.ink.primary);
    palette.setColor(QPalette::Base, theme.surface.raised);
    palette.setColor(QPalette::AlternateBase, theme.surface.panel);
    palette.setColor(QPalette::Text, theme.ink.primary);
    palette.setColor(QPalette::Button, theme.surface.raised);
    palette.setColor(QPalette::ButtonText, theme.ink.primary);
    palette.setColor(QPalette::PlaceholderText, theme.ink.secondary);
    palette.setColor(QPalette::Light, theme.surface.separator);
    palette.setColor(QPalette::Mid, theme.surface.separator);
    palette.setColor(QPalette::Dark, theme.surface.separator);
    widget->setPalette(palette);
}

QLabel* makeTrustLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

TrustPlate::TrustPlate(qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius) {}

void TrustPlate::setFill(const QColor& fill)
{
    if (m_fill == fill)
        return;
    m_fill = fill;
    update();
}

void TrustPlate::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

TrustCapsuleLabel::TrustCapsuleLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void TrustCapsuleLabel::setCapsuleColor(const QColor& color)
{
    m_capsule = color;
    update();
}

void TrustCapsuleLabel::setInsets(const QMargins& insets)
{
    m_insets = insets;
    applyMargins();
}

void TrustCapsuleLabel::setIcon(const QPixmap& icon)
{
    m_icon = icon;
    applyMargins();
    update();
}

void TrustCapsuleLabel::applyMargins()
{
    QMargins margins = m_insets;
    if (!m_icon.isNull())
        margins.setLeft(margins.left() + int(m_icon.width() / m_icon.devicePixelRatio()) + 4);
    setContentsMargins(margins);
}

void TrustCapsuleLabel::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_capsule);
        const QRectF area(rect());
        painter.drawRoundedRect(area, area.height() / 2, area.height() / 2);
        if (!m_icon.isNull()) {
            const QSizeF size = m_icon.deviceIndependentSize();
            painter.drawPixmap(QPointF(m_insets.left(), (height() - size.height()) / 2), m_icon);
        }
    }
    QLabel::paintEvent(event);
}

TrustDisclosureGroup::TrustDisclosureGroup(const QString& title, QWidget* parent)
    : QWidget(parent), m_button(new QToolButton(this)), m_content(new QWidget(this)),
      m_contentLayout(new QVBoxLayout(m_content))
{
    m_button->setText(title);
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setArrowType(Qt::RightArrow);
    m_button->setAutoRaise(true);
    QFont medium = m_button->font();
    medium.setWeight(QFont::Medium);
    m_button->setFont(medium);
    m_contentLayout->setContentsMargins(16, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_button, 0, Qt::AlignLeft);
    layout->addWidget(m_content);
    m_content->hide();
    // Drawn as a disclosure arrow, and heard as one.
    AccessibleRole::showAsDisclosure(m_button, [this] { return m_expanded; });
    connect(m_button, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
}

void TrustDisclosureGroup::setExpanded(bool expanded)
{
    const bool changed = expanded != m_expanded;
    m_expanded = expanded;
    m_button->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
    if (changed)
        AccessibleRole::tellExpandedChanged(m_button);
}
