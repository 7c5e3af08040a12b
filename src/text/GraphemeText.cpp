#include "text/GraphemeText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace GraphemeText {

namespace {

// Below U+0300 nothing combines, so each UTF-16 unit is a character except "\r\n".
bool isSimple(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0300)
            return false;
    }
    return true;
}

// The count of a text below U+0300, where each UTF-16 unit is a character except the LF of
// "\r\n"; -1 when a unit may combine. Scanned in fixed blocks the compiler makes vector code of:
// a pasted text of millions of characters is counted at every change.
qsizetype plainCount(QStringView text)
{
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    if (size == 0)
        return 0;
    constexpr qsizetype block = 32;
    char16_t highest = units[0];
    qsizetype pairs = 0;
    qsizetype i = 1;
    for (; i + block <= size; i += block) {
        // 16-bit sums over a block of 32 cannot overflow, and keep the loop vector-friendly.
        unsigned short blockHighest = 0;
        unsigned short blockPairs = 0;
        for (qsizetype k = 0; k < block; ++k) {
            const unsigned short unit = units[i + k];
            blockHighest = unit > blockHighest ? unit : blockHighest;
            blockPairs += (unit == u'\n') & (units[i + k - 1] == u'\r');
        }
        highest = std::max<char16_t>(highest, blockHighest);
        pairs += blockPairs;
    }
    for (; i < size; ++i) {
        highest = std::max(highest, units[i]);
        pairs += qsizetype(units[i] == u'\n' && units[i - 1] == u'\r');
    }
    return highest >= 0x0300 ? -1 : size - pairs;
}

// UTF-16 offsets where characters begin, with the text's length appended.
QList<qsizetype> boundaries(const QString& text)
{
    QList<qsizetype> result;
    if (text.isEmpty()) {
        result.append(0);
        return result;
    }
    if (isSimple(text)) {
        result.reserve(text.size() + 1);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (i > 0 && text.at(i) == u'\n' && text.at(i - 1) == u'\r')
                continue;
            result.append(i);
        }
        result.append(text.size());
        return result;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    result.append(0);
    qsizetype position = finder.toNextBoundary();
    while (position > 0) {
        result.append(position);
        position = finder.toNextBoundary();
    }
    if (result.last() != text.size())
        result.append(text.size());
    return result;
}

// The UTF-16 offset after the first `n` characters; stops as soon as it is known.
qsizetype offsetAfter(const QString& text, qsizetype n)
{
    if (n <= 0)
        return 0;
    if (isSimple(text)) {
        qsizetype seen = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (i > 0 && text.at(i) == u'\n' && text.at(i - 1) == u'\r')
                continue;
            if (seen == n)
                return i;
            ++seen;
        }
        return text.size();
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype seen = 0; seen < n; ++seen) {
        position = finder.toNextBoundary();
        if (position < 0)
            return text.size();
    }
    return position;
}

bool isSpaceNotBreak(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

QStringList characters(const QString& text)
{
    const QList<qsizetype> marks = boundaries(text);
    QStringList result;
    result.reserve(marks.size());
    for (qsizetype i = 0; i + 1 < marks.size(); ++i)
        result.append(text.mid(marks.at(i), marks.at(i + 1) - marks.at(i)));
    return result;
}

qsizetype count(const QString& text)
{
    const qsizetype plain = plainCount(text);
    return plain >= 0 ? plain : boundaries(text).size() - 1;
}

qsizetype countUpTo(const QString& text, qsizetype limit)
{
    // Plain text is counted unit by unit and only as far as needed; anything that may combine
    // goes to the boundary finder.
    qsizetype simpleCount = 0;
    bool simple = true;
    for (qsizetype i = 0; i < text.size() && simpleCount <= limit; ++i) {
        if (text.at(i).unicode() >= 0x0300) {
            simple = false;
            break;
        }
        if (!(i > 0 && text.at(i) == u'\n' && text.at(i - 1) == u'\r'))
            ++simpleCount;
    }
    if (simple)
        return simpleCount;
    return leadingBoundaries(text, limit + 1).size() - 1;
}

QList<qsizetype> leadingBoundaries(QStringView text, qsizetype count)
{
    // The finder reads a window of the text, widened until it holds `count` whole characters;
    // a boundary at the window's end is unsure (the character may go on past it).
    qsizetype window = std::min(text.size(), count * 4 + 64);
    while (true) {
        QList<qsizetype> bounds{0};
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), window);
        while (bounds.size() <= count) {
            const qsizetype next = finder.toNextBoundary();
            if (next == -1)
                break;
            bounds.append(next);
        }
        const bool whole = window == text.size();
        if (whole)
            return bounds;
        if (bounds.back() == window)
            bounds.removeLast();
        if (bounds.size() > count)
            return bounds;
        window = std::min(text.size(), window * 2);
    }
}

bool isLineBreak(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

QString left(const QString& text, qsizetype n)
{
    return text.left(offsetAfter(text, n));
}

QString dropLeft(const QString& text, qsizetype n)
{
    return text.mid(offsetAfter(text, n));
}

QString first(const QString& text)
{
    return left(text, 1);
}

QString last(const QString& text)
{
    const QList<qsizetype> marks = boundaries(text);
    if (marks.size() < 2)
        return QString();
    return text.mid(marks.at(marks.size() - 2));
}

QString truncated(const QString& text, qsizetype limit, const QString& ellipsis)
{
    const qsizetype cut = offsetAfter(text, qMax<qsizetype>(limit, 0));
    if (cut >= text.size())
        return text;
    return text.left(cut) + ellipsis;
}

QString capitalizedFirst(const QString& text)
{
    const qsizetype split = offsetAfter(text, 1);
    return text.left(split).toUpper() + text.mid(split).toLower();
}

QString trimmedSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceNotBreak(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceNotBreak(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace GraphemeText
