#include "window/search/SearchRoleChip.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "platform/AccessibleRole.h"
#include "window/search/SearchAllPresentation.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kRoleChipHorizontalInset = 10;
constexpr int kRoleChipVerticalInset = 4;
} // namespace

SearchRoleChip::SearchRoleChip(SearchRoleFilter role, QWidget* parent) : QAbstractButton(parent), m_role(role)
{
    const QString label = SearchAllPresentation::label(role);
    setText(label);
    setAccessibleName(QStringLiteral("Filter by ") + label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // One of a row of single choices, checked while its filter is the one applied.
    setCheckable(true);
    AccessibleRole::showAs(this, QAccessible::RadioButton);
    setFont(KavoFonts::caption(font()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SearchRoleChip::setCurrent(bool current)
{
    if (m_current == current)
        return;
    m_current = current;
    setChecked(current);
    update();
}

void SearchRoleChip::setColors(const QColor& accent, const QColor& primary, const QColor& secondary)
{
    m_accent = accent;
    m_primary = primary;
    m_secondary = secondary;
    update();
}

QColor SearchRoleChip::fillColor() const
{
    return m_current ? withScaledAlpha(m_accent, 0.25) : withScaledAlpha(m_secondary, 0.12);
}

QSize SearchRoleChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 2 * kRoleChipHorizontalInset,
                 metrics.height() + 2 * kRoleChipVerticalInset);
}

void SearchRoleChip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void SearchRoleChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.fillPath(capsule, fillColor());
    if (hasFocus()) {
        painter.setPen(QPen(withScaledAlpha(m_accent, 0.8), 1));
        painter.drawPath(capsule);
    }
    painter.setFont(font());
    painter.setPen(m_current ? m_primary : m_secondary);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
