#include "text/FoldedTableRows.h"

#include "text/MarkdownStyledText.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QRectF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kFoldedRowsId = MarkdownStyledText::FoldedRows;
} // namespace

FoldedTableRows::FoldedTableRows(QTextDocument* document) : QObject(document)
{
    document->documentLayout()->registerHandler(kObjectType, this);
}

FoldedTableRows* FoldedTableRows::of(QTextDocument& document, bool create)
{
    auto* rows = document.findChild<FoldedTableRows*>(QString(), Qt::FindDirectChildrenOnly);
    if (!rows && create)
        rows = new FoldedTableRows(&document);
    return rows;
}

bool FoldedTableRows::holdsAny(const QTextDocument& document)
{
    const auto* rows = document.findChild<FoldedTableRows*>(QString(), Qt::FindDirectChildrenOnly);
    return rows && rows->count() > 0;
}

const QTextDocument* FoldedTableRows::rowsFor(const QTextDocument& document, const QTextFormat& format)
{
    if (format.objectType() != kObjectType)
        return nullptr;
    const auto* folded = document.findChild<FoldedTableRows*>(QString(), Qt::FindDirectChildrenOnly);
    const auto found = folded ? folded->m_rows.constFind(format.intProperty(kFoldedRowsId)) : QHash<int, Rows>::const_iterator();
    return folded && found != folded->m_rows.cend() ? found->document.get() : nullptr;
}

QTextCharFormat FoldedTableRows::add(std::shared_ptr<QTextDocument> rows)
{
    const int id = m_nextId++;
    m_rows.insert(id, Rows{std::move(rows)});
    QTextCharFormat format;
    format.setObjectType(kObjectType);
    format.setProperty(kFoldedRowsId, id);
    return format;
}

void FoldedTableRows::remove(const QTextCharFormat& format)
{
    m_rows.remove(format.intProperty(kFoldedRowsId));
}

namespace {

// Qt rounds a table's lines where its layout puts them, so rows are drawn laid out a fraction of
// a point down, by where their character stands, to land on the points they would in place.
void setPhase(QTextDocument& rows, qreal fraction)
{
    QTextFrameFormat format = rows.rootFrame()->frameFormat();
    if (format.topMargin() == fraction)
        return;
    format.setTopMargin(fraction);
    rows.rootFrame()->setFrameFormat(format);
}

} // namespace

namespace {

QTextTable* onlyTable(const QTextDocument& document)
{
    const QList<QTextFrame*> frames = document.rootFrame()->childFrames();
    return frames.size() == 1 ? qobject_cast<QTextTable*>(frames.front()) : nullptr;
}

// The rows take the columns of the table above them in `document`, as they would in place.
bool takeColumnsFromAbove(QTextDocument& rows, const QTextDocument& document, int position)
{
    QTextTable* group = onlyTable(rows);
    if (!group)
        return false;
    const QTextTable* above = nullptr;
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (frame->lastPosition() >= position)
            break;
        if (auto* table = qobject_cast<QTextTable*>(frame); table && table->columns() == group->columns())
            above = table;
    }
    if (!above)
        return false;
    const QList<QTextLength> columns = above->format().columnWidthConstraints();
    QTextTableFormat format = group->format();
    if (format.columnWidthConstraints() == columns)
        return false;
    format.setColumnWidthConstraints(columns);
    group->setFormat(format);
    return true;
}

} // namespace

FoldedTableRows::Rows* FoldedTableRows::rowsAt(const QTextDocument& document, int position, const QTextFormat& format,
                                               qreal width)
{
    const auto found = m_rows.find(format.intProperty(kFoldedRowsId));
    if (found == m_rows.end())
        return nullptr;
    Rows& rows = *found;
    if (takeColumnsFromAbove(*rows.document, document, position) || rows.width != width) {
        // The height the rows take in place is theirs laid out at a whole point.
        setPhase(*rows.document, 0);
        rows.document->setTextWidth(width);
        rows.width = width;
        rows.height = rows.document->documentLayout()->documentSize().height();
    }
    return &rows;
}

QSizeF FoldedTableRows::intrinsicSize(QTextDocument* document, int position, const QTextFormat& format)
{
    const qreal width = document->textWidth();
    const Rows* rows = rowsAt(*document, position, format, width);
    return rows ? QSizeF(std::max<qreal>(width, 0), rows->height) : QSizeF();
}

void FoldedTableRows::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                                 const QTextFormat& format)
{
    const Rows* rows = rowsAt(*document, position, format, document->textWidth());
    if (!rows)
        return;
    const qreal top = std::floor(rect.top());
    setPhase(*rows->document, rect.top() - top);
    painter->save();
    painter->translate(rect.left(), top);
    QRectF area(QPointF(0, 0), QSizeF(rect.width(), rect.height() + 1));
    if (painter->hasClipping())
        area = area.intersected(painter->clipBoundingRect());
    if (!area.isEmpty()) {
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = area;
        rows->document->documentLayout()->draw(painter, context);
    }
    painter->restore();
}
