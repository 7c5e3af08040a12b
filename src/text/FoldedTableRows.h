#pragma once

#include <QHash>
#include <QObject>
#include <QSizeF>
#include <QTextCharFormat>
#include <QTextObjectInterface>

#include <memory>

class QPainter;
class QRectF;
class QTextDocument;

// Finished row groups of a long table that is still being rendered, each kept in a document of
// its own and drawn in the shown document as one character of its size. Every table cell added
// to a document makes Qt go over all of the document's pieces again, so rows kept out of it cost
// a growing table nothing. Lives as a child of the shown document; GUI thread only.
class FoldedTableRows : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int kObjectType = QTextFormat::UserObject + 0x4b;

    // The folded rows of `document`, made and registered with its layout when `create`.
    static FoldedTableRows* of(QTextDocument& document, bool create);
    // Whether `document` holds any folded rows.
    static bool holdsAny(const QTextDocument& document);
    // The rows a folded character in `document` of `format` stands for (none for another format).
    static const QTextDocument* rowsFor(const QTextDocument& document, const QTextFormat& format);

    // Keeps `rows` (a document holding the group as it would be written in place: the empty
    // block before it, the table, the block after it) and returns the format of the character
    // that stands for it.
    QTextCharFormat add(std::shared_ptr<QTextDocument> rows);
    void remove(const QTextCharFormat& format);
    int count() const { return int(m_rows.size()); }

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

private:
    struct Rows
    {
        std::shared_ptr<QTextDocument> document;
        qreal width = -2; // laid out for; -1 is a width too
        qreal height = 0;
    };

    explicit FoldedTableRows(QTextDocument* document);
    // The rows of `format`, standing at `position` in `document`, laid out and measured at `width`
    // with the columns of the table above them.
    Rows* rowsAt(const QTextDocument& document, int position, const QTextFormat& format, qreal width);

    QHash<int, Rows> m_rows;
    int m_nextId = 1;
};
