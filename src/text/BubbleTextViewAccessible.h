#pragma once

#include <QString>

class BubbleTextView;
class QTextDocument;

// What a screen reader reads in a message's text view: the text it shows, one character for each
// of the document's, so that the caret, the selection and each character's place stay those drawn.
// The document's own marks read as the text they stand for: a table's cells apart by tabs and its
// rows on lines of their own, a code block's lines and the blocks on lines of their own.
namespace BubbleTextViewAccessible {

// Makes `view`'s element this reading (again, when Qt made one already as the view was made).
void install(BubbleTextView* view);

// The document's text from `start` to `end` as read, as long as the document's.
QString heardText(const QTextDocument& document, int start, int end);

} // namespace BubbleTextViewAccessible
