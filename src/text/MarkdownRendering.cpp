#include "text/MarkdownRendering.h"

#include "text/MarkdownTableFit.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>

namespace {

// Qt lays a line out by measuring up to its next break opportunity: in a long run without one
// (base64, a minified file, a word styled in many pieces) each line measures the rest of the
// run. A zero-width break, marked so that copies leave it out, goes into such a run this often.
constexpr int kLongestUnbrokenRun = 64;
// The height of the empty block a document keeps before a table that comes first or between two
// tables.
constexpr qreal kCollapsedBlockHeight = 1;
const QChar kZeroWidthSpace(0x200B);

// Whether a break may go between text[at - 1] and text[at]: not inside a character, before a
// combining mark or around a joiner.
bool breakFitsBefore(const QString& text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return false;
    const QChar before = text[at - 1];
    const QChar after = text[at];
    return !after.isLowSurrogate() && !after.isMark() && after.unicode() != 0x200D && before.unicode() != 0x200D
        && !(after.unicode() >= 0x1100 && after.unicode() <= 0x11FF);
}

// Whether the line may break after the dash at text[at]. A run that breaks at its own hyphens
// gets no break of ours there: the line would take ours, inside a word, where its own was near.
bool breaksAfterDash(QTextBoundaryFinder& lineBreaks, const QString& text, qsizetype at)
{
    if (text[at].category() != QChar::Punctuation_Dash)
        return false;
    lineBreaks.setPosition(at + 1);
    return lineBreaks.isAtBoundary();
}

void insertStyled(QTextCursor& cursor, const MarkdownStyledText& text)
{
    const QString& whole = text.text();
    QTextBoundaryFinder lineBreaks(QTextBoundaryFinder::Line, whole);
    int unbroken = 0;
    for (const MarkdownStyledText::Run& run : text.runs()) {
        qsizetype from = run.start;
        const qsizetype end = qsizetype(run.start) + run.length;
        for (qsizetype at = run.start; at < end; ++at) {
            if (whole[at].isSpace() || whole[at] == kZeroWidthSpace || breaksAfterDash(lineBreaks, whole, at)) {
                unbroken = 0;
                continue;
            }
            if (++unbroken < kLongestUnbrokenRun || !breakFitsBefore(whole, at + 1))
                continue;
            cursor.insertText(whole.mid(from, at + 1 - from), run.format);
            QTextCharFormat layoutBreak = run.format;
            layoutBreak.setProperty(MarkdownStyledText::LayoutBreak, true);
            cursor.insertText(QString(kZeroWidthSpace), layoutBreak);
            from = at + 1;
            unbroken = 0;
        }
        if (from < end)
            cursor.insertText(whole.mid(from, end - from), run.format);
    }
}

QTextCharFormat firstFormat(const MarkdownStyledText& text)
{
    return text.runs().empty() ? QTextCharFormat() : text.runs().front().format;
}

void writeTable(QTextCursor& cursor, const MarkdownTableBlock& table)
{
    QTextTableFormat format;
    format.setColumns(table.columns);
    QList<QTextLength> widths;
    for (qreal width : table.widths)
        widths.append(QTextLength(QTextLength::PercentageLength, width));
    format.setColumnWidthConstraints(widths);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // One-point lines between cells: each cell's border overlaps its neighbour's by the
    // negative spacing. Collapsed borders draw the same but lay out about twice as slowly.
    format.setBorder(1);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderBrush(table.borderColor);
    format.setCellPadding(5);
    format.setCellSpacing(-1);
    format.setMargin(0);
    // A row group that goes on from the table above overlaps its bottom line and the collapsed
    // block between them.
    format.setTopMargin(table.continued ? -kCollapsedBlockHeight : table.topMargin);
    if (table.header)
        format.setHeaderRowCount(1);
    MarkdownTableFit::prepare(format, table.widths, table.continued);
    const int rows = int(table.cells.size());
    QTextTable* textTable = cursor.insertTable(rows, table.columns, format);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < table.columns; ++c) {
            QTextCursor cell = textTable->cellAt(r, c).firstCursorPosition();
            const MarkdownStyledText& text = table.cells[size_t(r)][size_t(c)];
            // The character format of a cell's first block is the cell's own format, which the
            // layout copies dozens of times per cell: it stays bare (the text's runs carry the
            // fonts).
            insertStyled(cell, text);
        }
    }
    // The block after the table.
    cursor.setPosition(textTable->lastPosition() + 1);
}

QTextCharFormat collapsedBlockCharFormat()
{
    QTextCharFormat tiny;
    MarkdownFonts::apply(tiny, MarkdownFonts::system(1));
    return tiny;
}

// The character standing for a row group, where its empty block would be, and the empty block
// after it that a table leaves.
void writeFolded(QTextCursor& cursor, const QTextCharFormat& folded)
{
    QTextBlockFormat holder;
    holder.setProperty(MarkdownStyledText::LineContinues, true);
    cursor.setBlockFormat(holder);
    cursor.setBlockCharFormat(collapsedBlockCharFormat());
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), folded);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
}

} // namespace

std::optional<int> MarkdownRendering::appendTableRows(QTextDocument& document, size_t index,
                                                     const MarkdownBlock& written) const
{
    if (index >= blocks.size() || !blocks[index].table || !written.table)
        return std::nullopt;
    const MarkdownTableBlock& now = *blocks[index].table;
    const MarkdownTableBlock& before = *written.table;
    if (now.columns != before.columns || now.widths != before.widths || now.header != before.header
        || now.continued != before.continued || now.topMargin != before.topMargin
        || now.borderColor != before.borderColor || now.cells.size() <= before.cells.size()
        || !std::equal(before.cells.begin(), before.cells.end(), now.cells.begin()))
        return std::nullopt;
    const QList<QTextFrame*> frames = document.rootFrame()->childFrames();
    QTextTable* table = frames.isEmpty() ? nullptr : qobject_cast<QTextTable*>(frames.constLast());
    const int rows = int(before.cells.size());
    if (!table || table->rows() != rows || table->columns() != now.columns)
        return std::nullopt;
    table->appendRows(int(now.cells.size()) - rows);
    const int firstAdded = table->cellAt(rows, 0).firstPosition();
    for (int r = rows; r < int(now.cells.size()); ++r) {
        for (int c = 0; c < now.columns; ++c) {
            QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
            insertStyled(cell, now.cells[size_t(r)][size_t(c)]);
        }
    }
    return firstAdded;
}

std::unique_ptr<QTextDocument> MarkdownRendering::makeDocument()
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    return document;
}

std::unique_ptr<QTextDocument> MarkdownRendering::toDocument() const
{
    auto document = makeDocument();
    std::vector<int> positions;
    writeTo(*document, 0, positions);
    return document;
}

void MarkdownRendering::writeTo(QTextDocument& document, size_t from, std::vector<int>& positions,
                                const std::vector<QTextCharFormat>* folded) const
{
    positions.resize(from);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (size_t i = from; i < blocks.size(); ++i) {
        positions.push_back(cursor.position());
        writeBlock(cursor, i, folded && i < folded->size() ? &(*folded)[i] : nullptr);
    }
    cursor.endEditBlock();
}

void MarkdownRendering::writeAt(QTextCursor& cursor, size_t from, size_t to, std::vector<int>& positions,
                                const std::vector<QTextCharFormat>* folded) const
{
    cursor.beginEditBlock();
    for (size_t i = from; i < to && i < blocks.size(); ++i) {
        positions[i] = cursor.position();
        writeBlock(cursor, i, folded && i < folded->size() ? &(*folded)[i] : nullptr);
    }
    cursor.endEditBlock();
}

void MarkdownRendering::writeTextInLastBlock(QTextDocument& document, size_t index) const
{
    const MarkdownBlock& block = blocks[index];
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // What insertBlock gives a new block, given to the one in place. Only when it differs: the
    // formats live in the line feed before it, and changing them lays the block above out again.
    if (cursor.blockFormat() != block.format)
        cursor.setBlockFormat(block.format);
    const QTextCharFormat chars = firstFormat(block.text);
    if (cursor.blockCharFormat() != chars)
        cursor.setBlockCharFormat(chars);
    insertStyled(cursor, block.text);
    if (block.isRule())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.endEditBlock();
}

void MarkdownRendering::openBlockFor(QTextDocument& document, const MarkdownBlock& next)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat placeholder;
    placeholder.setLineHeight(0, QTextBlockFormat::FixedHeight);
    cursor.insertBlock(placeholder, firstFormat(next.text));
}

void MarkdownRendering::writeBlock(QTextCursor& cursor, size_t index, const QTextCharFormat* folded) const
{
    const MarkdownBlock& block = blocks[index];
    const bool first = index == 0;
    if (block.table && block.table->continued && folded && folded->objectType() != QTextFormat::NoObject) {
        writeFolded(cursor, *folded);
        return;
    }
    if (block.table) {
        // A document always opens with a text block, and a table is always followed by
        // one; above a table that comes first or goes on from the one before, it is made
        // next to no height (and copies of a selection leave out its line feed).
        if (first || block.table->continued) {
            QTextBlockFormat collapsed;
            collapsed.setLineHeight(kCollapsedBlockHeight, QTextBlockFormat::FixedHeight);
            if (block.table->continued)
                collapsed.setProperty(MarkdownStyledText::LineContinues, true);
            cursor.setBlockFormat(collapsed);
            cursor.setBlockCharFormat(collapsedBlockCharFormat());
        }
        writeTable(cursor, *block.table);
        return;
    }
    if (first) {
        cursor.setBlockFormat(block.format);
        cursor.setBlockCharFormat(firstFormat(block.text));
    } else {
        cursor.insertBlock(block.format, firstFormat(block.text));
    }
    insertStyled(cursor, block.text);
    // A rule's text ends in a line feed of its own.
    if (block.isRule())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
}

QString MarkdownRendering::plainText() const
{
    QString text;
    for (const MarkdownBlock& block : blocks) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        if (block.table) {
            // A table's row groups read as one table.
            if (block.table->continued && text.endsWith(QLatin1Char('\n')))
                text.chop(1);
            // A row on a line of its own, its cells apart by tabs.
            for (const auto& row : block.table->cells) {
                QStringList cells;
                for (const MarkdownStyledText& cell : row)
                    cells << cell.text();
                text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
            }
        } else {
            // Code keeps its lines apart with line separators; as text they are line feeds.
            text += QString(block.text.text()).replace(QChar::LineSeparator, QLatin1Char('\n'));
            if (block.isRule())
                text += QLatin1Char('\n');
        }
    }
    return text;
}
