#include "window/NewConversationButton.h"

#include "design/ColorAlpha.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

NewConversationButton::NewConversationButton(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_action(std::move(action))
{
    setObjectName(QStringLiteral("newConversationButton"));
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("New conversation"));
    setAccessibleDescription(tr("New conversation"));
    setAccessibleName(tr("New conversation"));
    setAttribute(Qt::WA_Hover);
    // A press with the pointer leaves the focus where it was; Tab still reaches the button.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { update(); });
}

QColor NewConversationButton::fillColor(const KavoTheme& theme, bool hovered)
{
    return hovered ? withAlpha(theme.accent.base, 0.2) : withAlpha(theme.ink.primary, 0.08);
}

void NewConversationButton::enterEvent(QEnterEvent* event)
{
    m_isHovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NewConversationButton::leaveEvent(QEvent* event)
{
    m_isHovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void NewConversationButton::paintEvent(QPaintEvent*)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, fillColor(theme, m_isHovered));
    const int glyph = 12;
    const QPixmap plus = SymbolIcon::pixmap(QStringLiteral("plus"), theme.ink.primary, glyph, devicePixelRatioF());
    painter.drawPixmap(QRect((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph), plus);
    if (hasFocus()) {
        painter.setPen(QPen(theme.accent.base, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    }
}

void NewConversationButton::keyPressEvent(QKeyEvent* event)
{
    // Return presses it as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
