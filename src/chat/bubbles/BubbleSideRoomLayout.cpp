#include "chat/bubbles/BubbleSideRoomLayout.h"

#include <QWidget>
#include <QLayoutItem>

#include <algorithm>

BubbleSideRoomLayout::BubbleSideRoomLayout(int sideRoom, QWidget* parent) : QLayout(parent), m_sideRoom(sideRoom) {}

BubbleSideRoomLayout::~BubbleSideRoomLayout() = default;

void BubbleSideRoomLayout::setContent(QWidget* content, bool trailing)
{
    m_trailing = trailing;
    addChildWidget(content);
    addItem(new QWidgetItem(content));
}

void BubbleSideRoomLayout::addItem(QLayoutItem* item)
{
    m_item.reset(item);
    invalidate();
}

int BubbleSideRoomLayout::count() const
{
    return m_item ? 1 : 0;
}

QLayoutItem* BubbleSideRoomLayout::itemAt(int index) const
{
    return index == 0 ? m_item.get() : nullptr;
}

QLayoutItem* BubbleSideRoomLayout::takeAt(int index)
{
    if (index != 0 || !m_item)
        return nullptr;
    QLayoutItem* item = m_item.release();
    invalidate();
    return item;
}

int BubbleSideRoomLayout::horizontalMargins() const
{
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right();
}

int BubbleSideRoomLayout::verticalMargins() const
{
    const QMargins margins = contentsMargins();
    return margins.top() + margins.bottom();
}

int BubbleSideRoomLayout::contentWidth(int width) const
{
    const int inner = std::max(0, width - horizontalMargins());
    if (!m_item || m_item->isEmpty())
        return inner;
    const int minimum = m_item->minimumSize().width();
    const int room = std::clamp(inner - minimum, 0, m_sideRoom);
    return std::min(inner - room, m_item->maximumSize().width());
}

QSize BubbleSideRoomLayout::sizeHint() const
{
    if (!m_item || m_item->isEmpty())
        return {horizontalMargins(), verticalMargins()};
    const QSize content = m_item->sizeHint();
    return {content.width() + m_sideRoom + horizontalMargins(), content.height() + verticalMargins()};
}

QSize BubbleSideRoomLayout::minimumSize() const
{
    // The content's minimum squeezes the free side only: the row never asks its column for more
    // width than the column has, so a transcript in a narrow pane never scrolls sideways (a table
    // wider than the row scrolls inside its text instead).
    const QSize content = m_item && !m_item->isEmpty() ? m_item->minimumSize() : QSize(0, 0);
    return {horizontalMargins(), content.height() + verticalMargins()};
}

Qt::Orientations BubbleSideRoomLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool BubbleSideRoomLayout::hasHeightForWidth() const
{
    return m_item && !m_item->isEmpty() && m_item->hasHeightForWidth();
}

int BubbleSideRoomLayout::heightForWidth(int width) const
{
    if (!hasHeightForWidth())
        return -1;
    if (width != m_cachedWidth) {
        m_cachedWidth = width;
        m_cachedHeight = m_item->heightForWidth(contentWidth(width)) + verticalMargins();
    }
    return m_cachedHeight;
}

void BubbleSideRoomLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (!m_item || m_item->isEmpty())
        return;
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const int width = contentWidth(rect.width());
    const int height = m_item->hasHeightForWidth() ? std::min(m_item->heightForWidth(width), inner.height())
                                                   : std::min(m_item->sizeHint().height(), inner.height());
    const int x = m_trailing ? inner.right() + 1 - width : inner.left();
    m_item->setGeometry(QRect(x, inner.top(), width, height));
}

void BubbleSideRoomLayout::invalidate()
{
    m_cachedWidth = -1;
    m_cachedHeight = -1;
    QLayout::invalidate();
}
