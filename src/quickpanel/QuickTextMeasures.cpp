#include "quickpanel/QuickTextMeasures.h"

#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

struct QuickSegmentCount
{
    qsizetype characters = 0;
    // Where the last character begins that may start a count of its own (relative to the
    // segment), and how many characters come before it.
    qsizetype restart = 0;
    qsizetype before = 0;
};

// Whether the boundary finder reads the character after `previous` without any state left by
// it: not after an emoji or other astral character, a joiner or a variation selector (Qt's
// finder then reads a following flag differently from one that starts a text).
bool quickPlainBefore(QChar previous)
{
    const char16_t unit = previous.unicode();
    return !previous.isSurrogate() && unit != 0x200D && !(unit >= 0xFE00 && unit <= 0xFE0F);
}

// Characters of a piece of one line (no line feed) that starts where a character starts.
QuickSegmentCount quickCountSegment(QStringView segment)
{
    QuickSegmentCount result;
    if (segment.isEmpty())
        return result;
    // Below U+0300 nothing combines: each unit is a character (a line holds no "\r\n").
    const bool simple = std::all_of(segment.begin(), segment.end(), [](QChar c) { return c.unicode() < 0x0300; });
    if (simple) {
        result.characters = segment.size();
        result.restart = segment.size() - 1;
        result.before = segment.size() - 1;
        return result;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, segment.data(), segment.size());
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        if (start > 0 && quickPlainBefore(segment[start - 1])) {
            result.restart = start;
            result.before = result.characters;
        }
        ++result.characters;
        start = next;
    }
    return result;
}

} // namespace

QuickTextMeasures::QuickTextMeasures(int charactersPerLine) : m_charactersPerLine(std::max(1, charactersPerLine)) {}

int QuickTextMeasures::linesFor(qsizetype characters) const
{
    const qsizetype n = std::max<qsizetype>(1, characters);
    return std::max(1, int((n + m_charactersPerLine - 1) / m_charactersPerLine));
}

int QuickTextMeasures::estimatedLineCount() const
{
    return std::max(1, m_finishedLines + linesFor(m_openCount));
}

void QuickTextMeasures::update(const QString& text)
{
    const bool grew = m_started && text.size() >= m_text.size()
                      && QStringView(text).first(m_text.size()) == QStringView(m_text);
    if (grew && text.size() == m_text.size())
        return;
    if (!grew)
        restart();
    m_text.append(QStringView(text).sliced(m_text.size()));
    countTail();
}

void QuickTextMeasures::restart()
{
    m_text.clear();
    m_started = true;
    ++m_restarts;
    m_scanned = 0;
    m_finishedCharacters = 0;
    m_finishedLines = 0;
    m_finishedLongest = 0;
    m_settled = 0;
    m_settledCount = 0;
    m_openCount = 0;
}

void QuickTextMeasures::countTail()
{
    const QStringView text(m_text);
    for (qsizetype lineEnd = m_text.indexOf(u'\n', m_scanned); lineEnd >= 0; lineEnd = m_text.indexOf(u'\n', m_scanned)) {
        // "\r\n" is one break; the line holds what comes before it.
        qsizetype contentEnd = lineEnd;
        if (contentEnd > m_settled && text[contentEnd - 1] == u'\r')
            --contentEnd;
        const qsizetype line = m_settledCount + quickCountSegment(text.sliced(m_settled, contentEnd - m_settled)).characters;
        m_finishedCharacters += line + 1;
        m_finishedLines += linesFor(line);
        m_finishedLongest = std::max(m_finishedLongest, line);
        m_scanned = m_settled = lineEnd + 1;
        m_settledCount = 0;
    }
    m_scanned = m_text.size();
    const QuickSegmentCount open = quickCountSegment(text.sliced(m_settled));
    m_openCount = m_settledCount + open.characters;
    m_settledCount += open.before;
    m_settled += open.restart;
}
