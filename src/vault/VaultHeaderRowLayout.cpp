#include "vault/VaultHeaderRowLayout.h"

#include <QWidget>

#include <algorithm>

namespace {

constexpr int titleIndex = 0;
constexpr int barIndex = 1;
constexpr int toolsIndex = 2;
// Between the first line and the bar's own line.
constexpr int lineSpacing = 6;

} // namespace

VaultHeaderRowLayout::VaultHeaderRowLayout(QWidget* parent)
    : QLayout(parent)
{
}

VaultHeaderRowLayout::~VaultHeaderRowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void VaultHeaderRowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* VaultHeaderRowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* VaultHeaderRowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize VaultHeaderRowLayout::partSize(int index) const
{
    QLayoutItem* item = itemAt(index);
    if (!item || item->isEmpty())
        return {};
    return item->sizeHint().expandedTo(item->minimumSize());
}

bool VaultHeaderRowLayout::barShown() const
{
    QLayoutItem* bar = itemAt(barIndex);
    return bar && !bar->isEmpty();
}

int VaultHeaderRowLayout::oneRowWidth() const
{
    const QMargins margins = contentsMargins();
    int width = margins.left() + margins.right() + partSize(titleIndex).width() + spacing()
                + partSize(toolsIndex).width();
    if (barShown())
        width += partSize(barIndex).width() + spacing();
    return width;
}

int VaultHeaderRowLayout::firstLineHeight() const
{
    return std::max(partSize(titleIndex).height(), partSize(toolsIndex).height());
}

bool VaultHeaderRowLayout::wrapsAt(int width) const
{
    return barShown() && width < oneRowWidth();
}

QSize VaultHeaderRowLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {oneRowWidth(), margins.top() + margins.bottom()
                               + std::max(firstLineHeight(), barShown() ? partSize(barIndex).height() : 0)};
}

QSize VaultHeaderRowLayout::minimumSize() const
{
    const QMargins margins = contentsMargins();
    const int firstLine = partSize(titleIndex).width() + spacing() + partSize(toolsIndex).width();
    const int width = std::max(firstLine, barShown() ? partSize(barIndex).width() : 0);
    return {margins.left() + margins.right() + width, sizeHint().height()};
}

int VaultHeaderRowLayout::heightForWidth(int width) const
{
    if (!wrapsAt(width))
        return sizeHint().height();
    const QMargins margins = contentsMargins();
    return margins.top() + margins.bottom() + firstLineHeight() + lineSpacing + partSize(barIndex).height();
}

void VaultHeaderRowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool wraps = wrapsAt(rect.width());
    const int barHeight = barShown() ? partSize(barIndex).height() : 0;
    const int lineHeight = wraps ? std::max(firstLineHeight(), area.height() - lineSpacing - barHeight) : area.height();
    const auto centred = [&](int index, int x, int width) {
        const QSize size = partSize(index);
        return QRect(x, area.top() + (lineHeight - size.height()) / 2, width, size.height());
    };
    const QSize tools = partSize(toolsIndex);
    const int toolsLeft = std::max(area.left(), area.right() + 1 - tools.width());
    if (QLayoutItem* item = itemAt(toolsIndex))
        item->setGeometry(centred(toolsIndex, toolsLeft, tools.width()));
    int x = area.left();
    if (QLayoutItem* item = itemAt(titleIndex)) {
        const int width = std::min(partSize(titleIndex).width(), std::max(0, toolsLeft - spacing() - x));
        item->setGeometry(centred(titleIndex, x, width));
        x += width + spacing();
    }
    QLayoutItem* bar = itemAt(barIndex);
    if (!bar || bar->isEmpty())
        return;
    const int barWidth = std::min(partSize(barIndex).width(), area.width());
    if (wraps)
        bar->setGeometry(QRect(area.left(), area.top() + lineHeight + lineSpacing, barWidth, barHeight));
    else
        bar->setGeometry(centred(barIndex, x, barWidth));
}
