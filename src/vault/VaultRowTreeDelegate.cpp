#include "vault/VaultRowTreeDelegate.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "vault/VaultRowTree.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr int vaultRowVerticalPadding = 4;
constexpr int vaultRowLineSpacing = 4;
// The column's own inset, the one its search field and banners keep.
constexpr int vaultRowHorizontalInset = 12;
// The most lines a note row's title, caption and tag line take.
constexpr int vaultNoteRowMaxLines[3] = {2, 2, 1};
// Enough for every note row on screen at a few widths; a fuller cache is emptied, not trimmed.
constexpr qsizetype vaultNoteRowKeptLines = 2048;

// Lays `text` out in at most `maxLines` lines of `width`; the last kept line is elided when
// text remains. Returns the lines to draw.
QStringList vaultRowClampedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

VaultRowTreeDelegate::VaultRowTreeDelegate(QTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

QFont VaultRowTreeDelegate::titleFont() const
{
    QFont font = KavoFonts::withPixelSize(m_view->font(), titlePixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

QFont VaultRowTreeDelegate::captionFont() const
{
    return KavoFonts::withPixelSize(m_view->font(), captionPixelSize);
}

QFont VaultRowTreeDelegate::tagFont() const
{
    return KavoFonts::withPixelSize(m_view->font(), tagPixelSize);
}

int VaultRowTreeDelegate::textWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Size hints arrive without a width: use the column's.
    int width = option.rect.width();
    if (width <= 0)
        width = m_view->columnWidth(index.column()) - m_view->indentation() * (index.parent().isValid() ? 2 : 1);
    return std::max(40, width - 2 * vaultRowHorizontalInset);
}

QStringList VaultRowTreeDelegate::noteRowLines(const QString& text, int line, const QFont (&fonts)[3], int width) const
{
    // Kept for the fonts they were broken in: other fonts break them again.
    if (!std::equal(std::begin(fonts), std::end(fonts), std::begin(m_noteLineFonts))) {
        std::copy(std::begin(fonts), std::end(fonts), std::begin(m_noteLineFonts));
        m_noteLines.clear();
    }
    const NoteLineKey key{text, line, width};
    if (const auto found = m_noteLines.constFind(key); found != m_noteLines.cend())
        return *found;
    if (m_noteLines.size() >= vaultNoteRowKeptLines)
        m_noteLines.clear();
    ++m_noteLineBreaks;
    const QStringList lines = vaultRowClampedLines(text, fonts[line], width, vaultNoteRowMaxLines[line]);
    m_noteLines.insert(key, lines);
    return lines;
}

int VaultRowTreeDelegate::noteRowHeight(const QStringList& lines, int width) const
{
    int height = 2 * vaultRowVerticalPadding;
    const QFont fonts[3] = {titleFont(), captionFont(), tagFont()};
    int blocks = 0;
    for (int i = 0; i < 3 && i < lines.size(); ++i) {
        const QStringList wrapped = noteRowLines(lines.at(i), i, fonts, width);
        if (wrapped.isEmpty())
            continue;
        height += int(std::ceil(QFontMetricsF(fonts[i]).lineSpacing() * wrapped.size()));
        ++blocks;
    }
    return height + std::max(0, blocks - 1) * vaultRowLineSpacing;
}

void VaultRowTreeDelegate::paintNoteRow(QPainter* painter, const QRect& rect, const QStringList& lines) const
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QFont fonts[3] = {titleFont(), captionFont(), tagFont()};
    const QColor colors[3] = {theme.ink.primary, theme.ink.secondary, withAlpha(theme.ink.secondary, 0.7)};
    qreal y = rect.top() + vaultRowVerticalPadding;
    bool first = true;
    for (int i = 0; i < 3 && i < lines.size(); ++i) {
        const QStringList wrapped = noteRowLines(lines.at(i), i, fonts, rect.width());
        if (wrapped.isEmpty())
            continue;
        if (!first)
            y += vaultRowLineSpacing;
        first = false;
        const QFontMetricsF metrics(fonts[i]);
        painter->setFont(fonts[i]);
        painter->setPen(colors[i]);
        for (const QString& line : wrapped) {
            painter->drawText(QPointF(rect.left(), y + metrics.ascent()), line);
            y += metrics.lineSpacing();
        }
    }
}

void VaultRowTreeDelegate::paintSnippet(QPainter* painter, const QRect& rect, const QVariantList& segments,
                                        bool measureOnly, int* height) const
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QFont font = KavoFonts::caption(m_view->font());
    QString text;
    QList<QTextLayout::FormatRange> ranges;
    for (const QVariant& value : segments) {
        const QStringList pair = value.toStringList();
        if (pair.size() != 2)
            continue;
        const QString piece = QString(pair.at(1)).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (pair.at(0) == QLatin1String("match") && !piece.isEmpty()) {
            QTextLayout::FormatRange range;
            range.start = int(text.size());
            range.length = int(piece.size());
            range.format.setBackground(withAlpha(theme.accent.base, 0.22));
            ranges.append(range);
        }
        text += piece;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(ranges);
    layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    while (lines < snippetMaxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    if (height)
        *height = int(std::ceil(std::max(y, QFontMetricsF(font).lineSpacing()))) + 2 * vaultRowVerticalPadding;
    if (measureOnly)
        return;
    painter->save();
    painter->setPen(theme.ink.secondary);
    painter->setClipRect(rect);
    layout.draw(painter, QPointF(rect.left(), rect.top() + vaultRowVerticalPadding));
    painter->restore();
}

void VaultRowTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant lines = index.data(VaultRowTree::noteLinesRole);
    const QVariant segments = index.data(VaultRowTree::snippetSegmentsRole);
    if (!lines.isValid() && !segments.isValid()) {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        if (VaultRowTreeDelegatePlainText::paintsNothing(plain))
            return;
        if (VaultRowTreeDelegatePlainText::handles(plain))
            m_plainText.paint(painter, plain);
        else
            (plain.widget ? plain.widget->style() : QApplication::style())
                ->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        return;
    }
    const QRect rect = option.rect.adjusted(vaultRowHorizontalInset, 0, -vaultRowHorizontalInset, 0);
    painter->save();
    if (lines.isValid())
        paintNoteRow(painter, rect, lines.toStringList());
    else
        paintSnippet(painter, rect, segments.toList(), false, nullptr);
    painter->restore();
    if (option.state & QStyle::State_HasFocus) {
        // The keyboard's row carries the style's focus box, as the outline's plain rows do.
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.backgroundColor = option.palette.color(QPalette::Base);
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
}

QSize VaultRowTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant lines = index.data(VaultRowTree::noteLinesRole);
    const QVariant segments = index.data(VaultRowTree::snippetSegmentsRole);
    if (!lines.isValid() && !segments.isValid()) {
        if (const QVariant size = index.data(Qt::SizeHintRole); size.isValid())
            return size.toSize();
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        return m_plainText.sizeHint(plain);
    }
    const int width = textWidth(option, index);
    if (lines.isValid())
        return {width, noteRowHeight(lines.toStringList(), width)};
    int height = 0;
    paintSnippet(nullptr, QRect(0, 0, width, 0), segments.toList(), true, &height);
    return {width, height};
}
