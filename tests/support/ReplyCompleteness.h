#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <utility>

class QTextDocument;

// What a test reads to tell whether a reply's text is shown whole.
namespace ReplyCompleteness {

// A block of text and where it lies, in its viewport's coordinates.
struct PlacedBlock
{
    QString text;
    QRect rect;
};

// The first non-empty block of `document` that is flat or lies outside `shown` (allowing a pixel
// either side), the document scrolled by `scrolled`; nothing when every block is shown.
std::optional<PlacedBlock> firstBlockOutside(QTextDocument* document, const QRect& shown, QPoint scrolled = {});

// The text of the first table header cell whose lines break inside a word (empty when none does),
// and whether that word would have fitted on the line it was cut on.
std::pair<QString, bool> brokenHeaderCell(QTextDocument* document);

} // namespace ReplyCompleteness
