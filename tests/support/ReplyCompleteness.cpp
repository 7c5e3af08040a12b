#include "support/ReplyCompleteness.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

namespace ReplyCompleteness {

std::optional<PlacedBlock> firstBlockOutside(QTextDocument* document, const QRect& shown, QPoint scrolled)
{
    const QRect allowed = shown.adjusted(-1, -1, 1, 1);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.text().trimmed().isEmpty())
            continue;
        const QRect rect = document->documentLayout()->blockBoundingRect(block).toAlignedRect().translated(-scrolled);
        if (rect.height() < 2 || !allowed.contains(rect))
            return PlacedBlock{block.text(), rect};
    }
    return std::nullopt;
}

std::pair<QString, bool> brokenHeaderCell(QTextDocument* document)
{
    for (QTextFrame* frame : document->rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(0, column);
            const int end = cell.lastCursorPosition().position();
            for (QTextBlock block = cell.firstCursorPosition().block(); block.isValid() && block.position() <= end;
                 block = block.next()) {
                const QTextLayout* layout = block.layout();
                const QString text = block.text();
                for (int i = 0; layout && i + 1 < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    const QTextLine next = layout->lineAt(i + 1);
                    const int cut = line.textStart() + line.textLength();
                    if (cut <= 0 || cut >= text.size() || text.at(cut - 1).isSpace() || text.at(cut).isSpace())
                        continue;
                    int from = cut;
                    while (from > line.textStart() && !text.at(from - 1).isSpace())
                        --from;
                    int to = cut;
                    while (to < next.textStart() + next.textLength() && !text.at(to).isSpace())
                        ++to;
                    const qreal word = (line.cursorToX(cut) - line.cursorToX(from)) + (next.cursorToX(to) - next.cursorToX(cut));
                    return {text, word <= line.width()};
                }
            }
        }
    }
    return {};
}

} // namespace ReplyCompleteness
