#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QStringList>

// Counting and cutting text in user-perceived characters (extended grapheme clusters), the
// unit every character count and limit shown to people uses: "é" written with a combining
// accent, a flag or a family emoji is one character, and "\r\n" is one character.
namespace GraphemeText {

// The characters of the text, in order.
QStringList characters(const QString& text);

qsizetype count(const QString& text);

// The count, stopping once it passes `limit` (for comparisons on texts that may be long).
qsizetype countUpTo(const QString& text, qsizetype limit);

// Where the first `count` characters begin, then where the next one does (or the text's end):
// at most `count` + 1 offsets starting with 0. Reads only as far into the text as it needs,
// so it is cheap on a long text.
QList<qsizetype> leadingBoundaries(QStringView text, qsizetype count);

// The Unicode line-break characters: LF, VT, FF, CR, NEL, LS and PS.
bool isLineBreak(char16_t c);

// The first `n` characters (the whole text when it has fewer; empty for n <= 0).
QString left(const QString& text, qsizetype n);

// The text without its first `n` characters.
QString dropLeft(const QString& text, qsizetype n);

// The first and the last character, empty for an empty text.
QString first(const QString& text);
QString last(const QString& text);

// The text itself when it has at most `limit` characters, else its first `limit`
// characters followed by `ellipsis`.
QString truncated(const QString& text, qsizetype limit, const QString& ellipsis = QStringLiteral("\u2026"));

// The first character upper-cased and the rest lower-cased, with the locale-independent
// Unicode mappings.
QString capitalizedFirst(const QString& text);

// Removes white space that is not a line break (space separators and tab) at both ends;
// line breaks stay.
QString trimmedSpaces(const QString& text);

} // namespace GraphemeText
