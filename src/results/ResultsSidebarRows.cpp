#include "results/ResultsSidebarRows.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KeyboardFocusRing.h"
#include "platform/AccessibleRole.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

ResultsSidebarClickRow::ResultsSidebarClickRow(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    KeyboardFocusRing::attach(this, 6);
    // A button whose press is a plain click, heard selected while it is drawn highlighted (the
    // rows are made again for every change, so the mark never changes in place).
    AccessibleRole::showAsSelectable(this, QAccessible::Button, [this] { return isHighlighted(); }, [this] { activate(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ResultsSidebarClickRow::setHighlight(const std::optional<QColor>& fill)
{
    m_fill = fill;
    update();
}

void ResultsSidebarClickRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ResultsSidebarClickRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        if (rect().contains(event->position().toPoint()))
            emit clicked(event->modifiers());
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ResultsSidebarClickRow::contextMenuEvent(QContextMenuEvent* event)
{
    emit menuRequested(event->globalPos());
    event->accept();
}

void ResultsSidebarClickRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ResultsSidebarClickRow::paintEvent(QPaintEvent*)
{
    if (!m_fill)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, *m_fill);
}

ResultsSidebarBadge::ResultsSidebarBadge(const QString& text, const QColor& accent, QWidget* parent)
    : QLabel(text, parent), m_accent(accent)
{
    setTextFormat(Qt::PlainText);
    QFont font = KavoFonts::caption2(parent ? parent->font() : QFont());
    font.setWeight(QFont::Medium);
    setFont(font);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ResultsSidebarBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 12, metrics.height() + 4};
}

void ResultsSidebarBadge::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(m_accent, 0.12));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.end();
    QLabel::paintEvent(event);
}

