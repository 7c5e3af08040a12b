#include "vault/VaultRowTreeDelegatePlainText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QTextOption>
#include <QWidget>

namespace {

// Enough for every row on screen at a few widths; a fuller cache is emptied, not trimmed.
constexpr qsizetype vaultPlainTextKeptLines = 512;
constexpr qsizetype vaultPlainTextKeptSizes = 20000;
constexpr qsizetype vaultPlainTextKeptFonts = 8;

QStyle* vaultPlainTextStyle(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

// Texts the style lays out in more than one line, or elides by its length variants.
bool vaultPlainTextIsOneLine(const QString& text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case u'\v':
        case u'\f':
        case 0x0085:
        case 0x009C:
        case 0x2028:
        case 0x2029:
            return false;
        default:
            break;
        }
    }
    return true;
}

qreal vaultPlainTextLayOut(QTextLayout& layout, int width)
{
    // Kept layouts keep their glyphs, or each draw would shape the text again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    qreal natural = 0;
    if (line.isValid()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
        natural = line.naturalTextWidth();
    }
    layout.endLayout();
    return natural;
}

} // namespace

bool VaultRowTreeDelegatePlainText::handles(const QStyleOptionViewItem& option)
{
    constexpr auto laidOutOtherwise = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::WrapText;
    constexpr auto drawnOtherwise = QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Editing;
    // With the decoration shown as selected, the text's rectangle does not depend on the text.
    return (option.features & QStyleOptionViewItem::HasDisplay) && !(option.features & laidOutOtherwise)
        && !(option.state & drawnOtherwise) && option.showDecorationSelected
        && (option.decorationPosition == QStyleOptionViewItem::Left
            || option.decorationPosition == QStyleOptionViewItem::Right)
        && !option.text.isEmpty() && vaultPlainTextIsOneLine(option.text)
        && !vaultPlainTextStyle(option)->inherits("QStyleSheetStyle");
}

bool VaultRowTreeDelegatePlainText::paintsNothing(const QStyleOptionViewItem& option)
{
    constexpr auto drawn = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration
        | QStyleOptionViewItem::HasCheckIndicator;
    constexpr auto drawnStates =
        QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Editing;
    return !(option.features & drawn) && !(option.state & drawnStates) && option.backgroundBrush.style() == Qt::NoBrush
        && !vaultPlainTextStyle(option)->inherits("QStyleSheetStyle");
}

int VaultRowTreeDelegatePlainText::fontSlot(const QFont& font)
{
    const qsizetype found = m_fonts.indexOf(font);
    if (found >= 0)
        return int(found);
    if (m_fonts.size() >= vaultPlainTextKeptFonts)
        clear();
    m_fonts.append(font);
    return int(m_fonts.size() - 1);
}

void VaultRowTreeDelegatePlainText::clear()
{
    m_fonts.clear();
    m_lines.clear();
    m_sizes.clear();
}

VaultRowTreeDelegatePlainText::Line VaultRowTreeDelegatePlainText::layOutLine(const QStyleOptionViewItem& option,
                                                                            const QSize& size)
{
    // The style's own line: no wrapping, its direction and alignment, the width it elides to.
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
    Line line{std::make_shared<QTextLayout>(option.text, option.font), QPointF()};
    line.layout->setTextOption(textOption);
    ++m_shapedTexts;
    const qreal natural = vaultPlainTextLayOut(*line.layout, size.width());
    // Placed vertically by the whole text's height, as the style places it.
    const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, option.displayAlignment,
                                             line.layout->boundingRect().size().toSize(), QRect(QPoint(0, 0), size));
    line.offset = QPointF(0, placed.top());
    if (natural > size.width()) {
        const QString elided = QFontMetrics(option.font).elidedText(option.text, option.textElideMode, size.width());
        line.layout = std::make_shared<QTextLayout>(elided, option.font);
        line.layout->setTextOption(textOption);
        ++m_shapedTexts;
        vaultPlainTextLayOut(*line.layout, size.width());
    }
    return line;
}

void VaultRowTreeDelegatePlainText::paint(QPainter* painter, const QStyleOptionViewItem& option)
{
    const QWidget* widget = option.widget;
    QStyle* style = vaultPlainTextStyle(option);
    // Without its text the option places the icon and the text's rectangle as it does with it.
    QStyleOptionViewItem bare = option;
    bare.text.clear();
    bare.features &= ~QStyleOptionViewItem::HasDisplay;
    const QRect iconRect = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &bare, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, widget) + 1;
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &bare, widget).adjusted(margin, 0, -margin, 0);
    const LineKey key{option.text,        fontSlot(option.font),      textRect.size(), int(option.displayAlignment),
                      option.direction, int(option.textElideMode)};
    auto found = m_lines.constFind(key);
    if (found == m_lines.cend()) {
        if (m_lines.size() >= vaultPlainTextKeptLines)
            m_lines.clear();
        found = m_lines.insert(key, layOutLine(option, textRect.size()));
    }

    // As the style draws an item: clipped to it, its background, its icon, then its text.
    painter->save();
    painter->setClipRect(option.rect, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);
    const QIcon::Mode iconMode = option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
    const QIcon::State iconState = option.state & QStyle::State_Open ? QIcon::On : QIcon::Off;
    option.icon.paint(painter, iconRect, option.decorationAlignment, iconMode, iconState);
    QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->setPen(option.palette.color(group, QPalette::Text));
    found->layout->draw(painter, QPointF(textRect.topLeft()) + found->offset);
    painter->restore();
}

QSize VaultRowTreeDelegatePlainText::sizeHint(const QStyleOptionViewItem& option)
{
    QStyle* style = vaultPlainTextStyle(option);
    constexpr auto measuredOtherwise = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::WrapText;
    // Wrapped or several lines of text depend on more than the text; style sheets on anything.
    if ((option.features & measuredOtherwise) || !vaultPlainTextIsOneLine(option.text)
        || style->inherits("QStyleSheetStyle"))
        return style->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), option.widget);
    const SizeKey key{option.text,
                      fontSlot(option.font),
                      int(option.features),
                      option.decorationSize,
                      int(option.decorationPosition),
                      option.direction};
    auto found = m_sizes.constFind(key);
    if (found == m_sizes.cend()) {
        if (m_sizes.size() >= vaultPlainTextKeptSizes)
            m_sizes.clear();
        found = m_sizes.insert(key, style->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), option.widget));
    }
    return *found;
}
