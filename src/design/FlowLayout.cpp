#include "design/FlowLayout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    const bool bounded = width >= 0;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (const QLayoutItem* item : m_items) {
        const QSize ideal = item->sizeHint();
        if (bounded && x > 0 && x + ideal.width() > width) {
            y += rowHeight + m_spacing;
            rowHeight = ideal.height();
            x = 0;
        } else {
            rowHeight = std::max(rowHeight, ideal.height());
        }
        x += ideal.width() + m_spacing;
    }
    return y + rowHeight;
}

QList<QRect> FlowLayout::placements(const QRect& bounds) const
{
    QList<QRect> result;
    int x = bounds.left();
    int y = bounds.top();
    int rowHeight = 0;
    qsizetype rowStart = 0;
    const int right = bounds.left() + bounds.width(); // the edge, not the last pixel
    const bool centred = alignment() & Qt::AlignHCenter;
    const auto finishRow = [&] {
        if (!centred || rowStart >= result.size())
            return;
        const int shift = (right - result.constLast().right() - 1) / 2;
        for (qsizetype i = rowStart; i < result.size(); ++i)
            result[i].translate(std::max(0, shift), 0);
    };
    for (const QLayoutItem* item : m_items) {
        const QSize ideal = item->sizeHint();
        if (x + ideal.width() > right && x > bounds.left()) {
            finishRow();
            rowStart = result.size();
            x = bounds.left();
            y += rowHeight + m_spacing;
            rowHeight = 0;
        }
        result.append(QRect(QPoint(x, y), ideal));
        x += ideal.width() + m_spacing;
        rowHeight = std::max(rowHeight, ideal.height());
    }
    finishRow();
    return result;
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<QRect> rects = placements(contentsRect());
    for (int i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setGeometry(rects.at(i));
}

QSize FlowLayout::sizeHint() const
{
    // Unbounded width: everything on one row.
    int width = 0;
    for (const QLayoutItem* item : m_items)
        width += item->sizeHint().width() + (width > 0 ? m_spacing : 0);
    return QSize(width, heightForWidth(-1));
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}
