#include "text/InlineMarkdownDocument.h"

#include "text/InlineMarkdown.h"
#include "text/MarkdownRendering.h"
#include "text/MarkdownStyledText.h"

#include <QList>
#include <QStringView>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <array>

namespace {

// A long block is laid out this far past the cut length to find where its lines start.
constexpr int kInlineCutWindow = 1024;
// After a look for a cut found none, the next look waits for this many more settled characters.
constexpr int kInlineCutRetryStep = 48;

bool isInlineCutSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

// As the parser counts punctuation for flanking (all ASCII punctuation is either).
bool isInlineCutPunctuation(QChar c)
{
    return c.isPunct() || c.isSymbol();
}

qsizetype inlineRunLength(QStringView text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && text[end] == text[from])
        ++end;
    return end - from;
}

// Start of the first run of exactly `length` backticks at or after `from`, or -1.
qsizetype closingBacktickRun(QStringView text, qsizetype from, qsizetype length)
{
    for (qsizetype at = text.indexOf(QLatin1Char('`'), from); at >= 0; at = text.indexOf(QLatin1Char('`'), at)) {
        const qsizetype run = inlineRunLength(text, at);
        if (run == length)
            return at;
        at += run;
    }
    return -1;
}

// The ")" that ends a link's "(destination title)" opened just before `from`, or -1.
qsizetype closingLinkParen(QStringView text, qsizetype from)
{
    int depth = 1;
    for (qsizetype at = from; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c == QLatin1Char('\\'))
            ++at;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            return at;
    }
    return -1;
}

// The first place after `from` where text may be cut (-1 when there is none yet): just after a
// space, tab or line feed, with every delimiter run, bracket, code span and link tail since `from`
// closed; or, while something stays open, the first such place more than kPendingLimit characters
// on. It reads only the text before `limit`, so it answers the same for any longer text. The
// matching is the parser's in outline: where it differs, a span is cut in two, the same way
// whether the text streamed in or came whole.
qsizetype nextInlineCut(QStringView whole, qsizetype from, qsizetype limit)
{
    const QStringView text = whole.first(limit);
    const qsizetype forcedFrom = from + InlineMarkdownDocument::kPendingLimit;
    // A stretch [start, end) that is open all through may still hold a forced cut.
    const auto forcedWithin = [&](qsizetype start, qsizetype end) -> qsizetype {
        for (qsizetype at = std::max(start, forcedFrom); at < end; ++at) {
            if (isInlineCutSpace(text[at]))
                return at + 1;
        }
        return -1;
    };
    std::array<qsizetype, 3> open{}; // openers of "*", "_" and "~" still without a closer
    int brackets = 0;
    qsizetype at = from;
    while (at < text.size()) {
        const QChar c = text[at];
        switch (c.unicode()) {
        case '\\':
            at += (at + 1 < text.size() && isInlineCutPunctuation(text[at + 1])) ? 2 : 1;
            break;
        case '`': {
            const qsizetype run = inlineRunLength(text, at);
            const qsizetype close = closingBacktickRun(text, at + run, run);
            const qsizetype end = close < 0 ? text.size() : close + run;
            if (const qsizetype forced = forcedWithin(at, end); forced >= 0)
                return forced;
            if (close < 0)
                return -1;
            at = end;
            break;
        }
        case '*':
        case '_':
        case '~': {
            const qsizetype run = inlineRunLength(text, at);
            if (c != QLatin1Char('~') || run <= 2) {
                const QChar before = at > 0 ? text[at - 1] : QChar(QLatin1Char(' '));
                const QChar after = at + run < text.size() ? text[at + run] : QChar(QLatin1Char(' '));
                const bool beforeSpace = before.isSpace();
                const bool afterSpace = after.isSpace();
                const bool beforePunct = isInlineCutPunctuation(before);
                const bool afterPunct = isInlineCutPunctuation(after);
                const bool leftFlanking = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
                const bool rightFlanking = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
                bool canOpen = leftFlanking;
                bool canClose = rightFlanking;
                if (c == QLatin1Char('_')) {
                    canOpen = leftFlanking && (!rightFlanking || beforePunct);
                    canClose = rightFlanking && (!leftFlanking || afterPunct);
                }
                qsizetype& waiting = open[c == QLatin1Char('*') ? 0 : c == QLatin1Char('_') ? 1 : 2];
                qsizetype left = run;
                if (canClose) {
                    const qsizetype matched = std::min(left, waiting);
                    waiting -= matched;
                    left -= matched;
                }
                if (canOpen)
                    waiting += left;
            }
            at += run;
            break;
        }
        case '<': {
            // An autolink is taken whole (its "*" or "_" delimit nothing); it holds no white space.
            qsizetype end = at + 1;
            while (end < text.size() && text[end] != QLatin1Char('>') && text[end] != QLatin1Char('<') && !text[end].isSpace())
                ++end;
            const QStringView inside = text.sliced(at + 1, std::min(end, text.size()) - at - 1);
            const bool autolink = end < text.size() && text[end] == QLatin1Char('>')
                                  && (inside.contains(QLatin1Char(':')) || inside.contains(QLatin1Char('@')));
            at = autolink ? end + 1 : at + 1;
            break;
        }
        case '[':
            ++brackets;
            ++at;
            break;
        case ']':
            if (brackets > 0) {
                --brackets;
                if (at + 1 < text.size() && text[at + 1] == QLatin1Char('(')) {
                    const qsizetype close = closingLinkParen(text, at + 2);
                    const qsizetype end = close < 0 ? text.size() : close + 1;
                    if (const qsizetype forced = forcedWithin(at, end); forced >= 0)
                        return forced;
                    if (close < 0)
                        return -1;
                    at = end;
                    break;
                }
            }
            ++at;
            break;
        case ' ':
        case '\t':
        case '\n': {
            const bool waiting = brackets > 0 || open[0] > 0 || open[1] > 0 || open[2] > 0;
            if (!waiting || at >= forcedFrom)
                return at + 1;
            ++at;
            break;
        }
        default:
            ++at;
            break;
        }
    }
    return -1;
}

// Where the first `length` characters of `block` may be cut into two blocks without moving a
// line at `width`: the first line start at kBlockCutLength or later that another line follows.
// -1 when there is none yet.
int inlineWrapCut(const QTextDocument& document, const QTextBlock& block, int length, qreal width)
{
    QTextCursor range(const_cast<QTextDocument*>(&document));
    range.setPosition(block.position());
    range.setPosition(block.position() + length, QTextCursor::KeepAnchor);
    const QString text = range.selectedText();
    QList<QTextLayout::FormatRange> formats;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = fragment.position() - block.position();
        if (start >= length)
            break;
        formats.append({start, std::min(fragment.length(), length - start), fragment.charFormat()});
    }
    QTextLayout layout(text, document.defaultFont());
    layout.setTextOption(document.defaultTextOption());
    layout.setFormats(formats);
    layout.beginLayout();
    int cut = -1;
    bool followed = false; // the candidate counts only when a line follows it in the text looked at
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (cut >= 0) {
            followed = true;
            break;
        }
        if (line.textStart() >= InlineMarkdownDocument::kBlockCutLength)
            cut = line.textStart();
    }
    layout.endLayout();
    return followed ? cut : -1;
}

} // namespace

InlineMarkdownDocument::InlineMarkdownDocument(InlineMarkdownDocumentStyle style, qreal wrapWidth)
    : m_style(std::move(style)), m_wrapWidth(wrapWidth)
{
    restart();
}

InlineMarkdownDocument::~InlineMarkdownDocument() = default;

void InlineMarkdownDocument::restart()
{
    m_document = std::shared_ptr<QTextDocument>(MarkdownRendering::makeDocument().release());
    QTextBlockFormat block;
    block.setLineHeight(m_style.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    QTextCharFormat base;
    base.setFont(m_style.font, QTextCharFormat::FontPropertiesAll);
    base.setForeground(m_style.text);
    QTextCursor cursor(m_document.get());
    cursor.setBlockFormat(block);
    cursor.setBlockCharFormat(base);
    m_text.clear();
    m_settled = 0;
    m_settledEnd = 0;
    m_nextCutLook = 0;
    m_cuts = 0;
    ++m_fullRenders;
}

bool InlineMarkdownDocument::setWrapWidth(qreal width)
{
    if (width == m_wrapWidth)
        return false;
    m_wrapWidth = width;
    // Without a cut the text wraps at any width as written; later cuts follow the new width.
    if (m_cuts == 0)
        return false;
    restart();
    m_started = false;
    return true;
}

void InlineMarkdownDocument::update(const QString& text, qsizetype stableLength)
{
    const QStringView incoming(text);
    const bool continues = m_started && incoming.size() >= m_settled
                           && incoming.first(m_settled) == QStringView(m_text).first(m_settled);
    if (!continues && m_started)
        restart();
    m_started = true;
    const qsizetype parsedFrom = m_settled;
    // Our own copy, grown by appending: sharing the caller's string would make its next append
    // copy the whole text.
    m_text.truncate(m_settled);
    m_text.append(incoming.sliced(m_settled));

    QTextCursor cursor(m_document.get());
    cursor.beginEditBlock();
    // The open rest is rendered again below.
    cursor.setPosition(m_settledEnd);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();

    // Newly settled text, cut by cut: each piece is parsed on its own, so a text parses into the
    // same pieces however it arrived.
    const qsizetype limit = std::clamp(stableLength, m_settled, m_text.size());
    MarkdownStyledText settled;
    for (qsizetype cut = nextInlineCut(m_text, m_settled, limit); cut >= 0; cut = nextInlineCut(m_text, m_settled, limit)) {
        settled.append(render(m_settled, cut));
        m_settled = cut;
    }
    settled.coalesce();
    const int insertedFrom = m_settledEnd;
    insertStyled(cursor, settled);
    m_settledEnd = cursor.position();
    cutLongBlocks(cursor, insertedFrom);

    cursor.movePosition(QTextCursor::End);
    insertStyled(cursor, render(m_settled, m_text.size()));
    cursor.endEditBlock();
    m_lastParsed = m_text.size() - parsedFrom;
}

MarkdownStyledText InlineMarkdownDocument::render(qsizetype from, qsizetype to) const
{
    if (to <= from)
        return {};
    return renderInlineMarkdown(m_text.mid(from, to - from), m_style.font, m_style.text, m_style.link,
                                m_style.codeBackground);
}

void InlineMarkdownDocument::insertStyled(QTextCursor& cursor, const MarkdownStyledText& styled)
{
    const QString& text = styled.text();
    for (const MarkdownStyledText::Run& run : styled.runs())
        cursor.insertText(text.mid(run.start, run.length), run.format);
}

void InlineMarkdownDocument::cutLongBlocks(QTextCursor& cursor, int from)
{
    if (m_wrapWidth <= 0)
        return;
    QTextBlock block = m_document->findBlock(from);
    while (block.isValid() && block.position() < m_settledEnd) {
        const int blockEnd = block.position() + block.length() - 1;
        const bool holdsSettledEnd = blockEnd >= m_settledEnd;
        const int settledLength = std::min(m_settledEnd, blockEnd) - block.position();
        if (settledLength > kBlockCutLength && !(holdsSettledEnd && m_settledEnd < m_nextCutLook)) {
            const int cut = inlineWrapCut(*m_document, block, std::min(settledLength, kBlockCutLength + kInlineCutWindow),
                                          m_wrapWidth);
            if (cut >= 0) {
                const int cutAt = block.position() + cut;
                cursor.setPosition(cutAt);
                cursor.insertBlock();
                QTextBlockFormat continues;
                continues.setProperty(MarkdownStyledText::LineContinues, true);
                QTextCursor(m_document->findBlock(cutAt - 1)).mergeBlockFormat(continues);
                ++m_settledEnd;
                ++m_cuts;
                block = cursor.block();
                continue;
            }
            if (holdsSettledEnd)
                m_nextCutLook = m_settledEnd + kInlineCutRetryStep;
        }
        block = block.next();
    }
}
