#include "design/BareGlyphCell.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

BareGlyphCell::BareGlyphCell(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    setFixedSize(cellSize, cellSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    content->setFixedSize(cellSize, cellSize);
    QFont font = content->font();
    font.setPixelSize(15);
    content->setFont(font);
    if (auto* button = qobject_cast<QAbstractButton*>(content))
        button->setIconSize(QSize(17, 17));
    setAttribute(Qt::WA_Hover);
}

void BareGlyphCell::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    update();
}

void BareGlyphCell::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void BareGlyphCell::paintEvent(QPaintEvent*)
{
    if (!m_hovering)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.09f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
}
