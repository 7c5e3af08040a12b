#include "text/MarkdownRenderer.h"

#include "design/ColorAlpha.h"
#include "design/KavoTheme.h"
#include "text/FoldedTableRows.h"
#include "text/InlineMarkdown.h"
#include "text/MarkdownTable.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr qreal kBlankLineSpacing = 12;
// Paragraphs and code blocks longer than this are laid out as several blocks of about this
// length, so that a growing reply costs a bounded amount of work per update however long it
// gets: a paragraph is cut at a white space (or, without one, this far again), code between
// lines.
constexpr qsizetype kLongBlockLength = 4096;
constexpr qreal kIndentStep = 8;
// A paragraph block holding more styled runs than this is laid out as several blocks of about
// this many: the text layout's cost goes by runs, and a growing reply lays its last block out
// again at each update. The cut is made in the styled text, so every character keeps its format.
constexpr size_t kLongBlockRuns = 512;

// Length of the common start of `a` and `b`: whole runs compared at once, so a text that grew
// at its end is checked at the speed of memory.
qsizetype rendererCommonPrefix(QStringView a, QStringView b)
{
    const qsizetype length = std::min(a.size(), b.size());
    if (a.data() == b.data())
        return length;
    constexpr qsizetype kRun = 2048;
    qsizetype at = 0;
    while (at + kRun <= length && std::memcmp(a.data() + at, b.data() + at, kRun * sizeof(QChar)) == 0)
        at += kRun;
    while (at < length && a[at] == b[at])
        ++at;
    return at;
}

bool isTrimSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QStringView trimmedLine(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isTrimSpace(line[start]))
        ++start;
    while (end > start && isTrimSpace(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

// Length of a run of white space at `from` (at least one character, else 0).
qsizetype spaceRun(QStringView s, qsizetype from)
{
    qsizetype i = from;
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i - from;
}

bool isBulletChar(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('+');
}

QTextBlockFormat paragraphFormat(qreal lineSpacing, qreal paragraphSpacing)
{
    QTextBlockFormat format;
    format.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    format.setBottomMargin(paragraphSpacing);
    return format;
}

// Whether the line holding `offset` has more than white space from there on.
bool paragraphLineGoesOn(QStringView text, qsizetype offset)
{
    for (qsizetype i = offset; i < text.size() && text[i] != QLatin1Char('\n'); ++i) {
        if (!isTrimSpace(text[i]) && text[i] != QLatin1Char('\r'))
            return true;
    }
    return false;
}

class Scanner
{
public:
    Scanner(const MarkdownColors& colors, std::vector<MarkdownBlock>& output,
            std::vector<MarkdownRenderer::Checkpoint>* checkpoints)
        : m_colors(colors), m_output(output), m_checkpoints(checkpoints), m_baseFont(MarkdownFonts::system(14)),
          m_codeFont(MarkdownFonts::code(13))
    {
    }

    using Within = MarkdownRenderer::Checkpoint::Within;

    void run(QStringView markdown, qsizetype offset, int blankCount, Within within = Within::Nothing)
    {
        m_text = markdown;
        m_blankCount = blankCount;
        m_inCode = within == Within::Code;
        m_codeContinues = m_inCode;
        qsizetype pos = offset;
        bool afterTable = false;
        bool insideLine = within == Within::ParagraphLine;
        if (within == Within::TableRows) {
            // The next row group of a table cut into groups.
            pos = table(pos, true);
            afterTable = true;
        }
        while (pos <= m_text.size()) {
            qsizetype end = m_text.indexOf(QLatin1Char('\n'), pos);
            const bool last = end < 0;
            if (last)
                end = m_text.size();
            if (insideLine) {
                // The rest of a paragraph line that was cut: paragraph text whatever it holds.
                insideLine = false;
                pushCheckpoint(pos, Within::ParagraphLine);
                const QStringView rest = lineAt(pos, end);
                qsizetype restEnd = rest.size();
                while (restEnd > 0 && isTrimSpace(rest[restEnd - 1]))
                    --restEnd;
                appendParagraphText(pos, pos + restEnd, last);
                if (last)
                    break;
                pos = end + 1;
                continue;
            }
            // The line after a table cannot be a boundary: were it to change into a table
            // line, the table would take it.
            if (m_paragraphLineCount == 0 && !m_inCode && !afterTable)
                pushCheckpoint(pos, Within::Nothing);
            else if (m_inCode && m_codeLines.isEmpty() && m_codeContinues)
                pushCheckpoint(pos, Within::Code);
            const qsizetype next = scanLine(pos, end, last);
            afterTable = next >= 0;
            if (next >= 0) {
                // A table took the lines up to `next`.
                if (next > m_text.size())
                    break;
                pos = next;
                continue;
            }
            if (last)
                break;
            pos = end + 1;
        }
        flushParagraph();
        if (m_inCode && !m_codeLines.isEmpty())
            flushCode();
    }

private:
    QStringView lineAt(qsizetype start, qsizetype end) const
    {
        QStringView line = QStringView(m_text).mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        return line;
    }

    void pushCheckpoint(qsizetype offset, Within within)
    {
        if (m_checkpoints)
            m_checkpoints->push_back({offset, m_blankCount, m_output.size(), within});
    }

    // Adds [start, end) of the text to the open paragraph. A paragraph that grows past the
    // long-block length is cut after a white space with more text after it; the cut is a
    // boundary the scan can resume at.
    void appendParagraphText(qsizetype start, qsizetype end, bool lastLine)
    {
        while (true) {
            const qsizetype room = std::max<qsizetype>(kLongBlockLength - m_paragraph.size(), 0);
            qsizetype cut = -1;
            if (end - start > room) {
                const qsizetype hardCut = start + room + kLongBlockLength;
                for (qsizetype i = start + room; i < end - 1 && i < hardCut; ++i) {
                    if (m_text[i].isSpace()) {
                        cut = i + 1;
                        break;
                    }
                }
                if (cut < 0 && hardCut < end) {
                    cut = hardCut;
                    if (m_text[cut].isLowSurrogate())
                        ++cut;
                }
            }
            if (cut < 0 || cut >= end) {
                addParagraphLine(QStringView(m_text).mid(start, end - start));
                break;
            }
            addParagraphLine(QStringView(m_text).mid(start, cut - start));
            flushParagraph(true);
            start = cut;
            pushCheckpoint(start, Within::ParagraphLine);
        }
        // A paragraph of many lines is cut between them.
        if (!lastLine && m_paragraph.size() >= kLongBlockLength)
            flushParagraph();
    }

    void addParagraphLine(QStringView line)
    {
        if (m_paragraphLineCount++ > 0)
            m_paragraph += QLatin1Char(' ');
        m_paragraph += line;
    }

    // Handles the line [start, end); returns the offset to go on from when the line began a
    // table (past the end of the text when the table reached it), else -1.
    qsizetype scanLine(qsizetype start, qsizetype end, bool lastLine)
    {
        const QStringView line = lineAt(start, end);
        const QStringView trimmed = trimmedLine(line);
        if (trimmed.startsWith(QLatin1String("```"))) {
            flushParagraph();
            // The part after a cut code block's last cut may be empty.
            if (m_inCode && !(m_codeContinues && m_codeLines.isEmpty()))
                flushCode();
            m_inCode = !m_inCode;
            m_codeContinues = false;
            return -1;
        }
        if (m_inCode) {
            m_codeLines.append(line.toString());
            m_codeLength += line.size() + 1;
            if (!lastLine && m_codeLength >= kLongBlockLength)
                flushCode(true);
            return -1;
        }
        if (trimmed.isEmpty()) {
            flushParagraph();
            if (!m_output.empty())
                ++m_blankCount;
            return -1;
        }
        if (heading(trimmed) || rule(trimmed) || listItem(line, trimmed) || quote(trimmed))
            return -1;
        if (isTableLine(trimmed))
            return table(start, false);
        const qsizetype trimmedStart = start + (trimmed.data() - line.data());
        appendParagraphText(trimmedStart, trimmedStart + trimmed.size(), lastLine);
        return -1;
    }

    void applyPendingBlankLines(QTextBlockFormat& format)
    {
        if (m_blankCount > 0) {
            format.setTopMargin(format.topMargin() + kBlankLineSpacing * m_blankCount);
            m_blankCount = 0;
        }
    }

    void appendBlock(QTextBlockFormat format, MarkdownStyledText text)
    {
        m_output.push_back({std::move(format), std::move(text), std::nullopt});
    }

    // `continues`: the paragraph goes on in the next block (a long one is cut).
    void flushParagraph(bool continues = false)
    {
        if (m_paragraphLineCount == 0)
            return;
        const QString joined = std::exchange(m_paragraph, QString());
        m_paragraphLineCount = 0;
        MarkdownStyledText text =
            renderInlineMarkdown(joined, m_baseFont, m_colors.text, m_colors.link, m_colors.codeBackground);
        if (text.runs().size() > kLongBlockRuns)
            appendManyRuns(text);
        QTextBlockFormat format = paragraphFormat(3.5, continues ? 0 : 8);
        if (continues)
            format.setProperty(MarkdownStyledText::LineContinues, true);
        applyPendingBlankLines(format);
        appendBlock(std::move(format), std::move(text));
    }

    // Appends the start of a paragraph's styled text of many runs as blocks of at most
    // kLongBlockRuns runs each, its line going on in the next; `text` keeps the last of them.
    void appendManyRuns(MarkdownStyledText& text)
    {
        const std::vector<MarkdownStyledText::Run>& runs = text.runs();
        const QStringView whole(text.text());
        MarkdownStyledText piece;
        size_t inPiece = 0;
        size_t rest = 0; // the first run of the last piece
        for (size_t i = 0; i < runs.size(); ++i) {
            const MarkdownStyledText::Run& run = runs[i];
            // A piece never ends inside a character: before a low surrogate or a combining mark.
            const QChar first = whole[run.start];
            if (inPiece >= kLongBlockRuns && !first.isLowSurrogate() && !first.isMark()) {
                QTextBlockFormat format = paragraphFormat(3.5, 0);
                format.setProperty(MarkdownStyledText::LineContinues, true);
                applyPendingBlankLines(format);
                appendBlock(std::move(format), std::exchange(piece, MarkdownStyledText()));
                inPiece = 0;
                rest = i;
            }
            piece.append(whole.mid(run.start, run.length), run.format);
            ++inPiece;
        }
        if (rest > 0)
            text = std::move(piece);
    }

    // `continues`: the code goes on in the next block (a long block is cut between lines).
    void flushCode(bool continues = false)
    {
        QTextBlockFormat format;
        format.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
        format.setTopMargin(m_codeContinues ? 0 : 4 + kBlankLineSpacing * m_blankCount);
        format.setBottomMargin(continues ? 0 : 4);
        QTextCharFormat chars;
        MarkdownFonts::apply(chars, m_codeFont);
        chars.setFontFixedPitch(true);
        chars.setForeground(m_colors.text);
        chars.setBackground(m_colors.codeBackground);
        // One block for the whole code: line separators keep its lines together (a newline would
        // start a new block with its own margins).
        QTextCharFormat padding = chars;
        padding.setProperty(MarkdownStyledText::CodePadding, true);
        MarkdownStyledText text(QStringLiteral(" "), padding);
        text.append(m_codeLines.join(QChar::LineSeparator), chars);
        text.append(QStringLiteral(" "), padding);
        appendBlock(std::move(format), std::move(text));
        m_blankCount = 0;
        m_codeLines.clear();
        m_codeLength = 0;
        m_codeContinues = continues;
    }

    bool heading(QStringView trimmed)
    {
        qsizetype level = 0;
        while (level < trimmed.size() && trimmed[level] == QLatin1Char('#'))
            ++level;
        if (level < 1 || level > 6)
            return false;
        const qsizetype spaces = spaceRun(trimmed, level);
        if (spaces == 0)
            return false;
        flushParagraph();
        static constexpr qreal sizes[] = {22, 18, 16, 15, 14, 14};
        const QFont font = MarkdownFonts::system(sizes[level - 1], QFont::Bold);
        QTextBlockFormat format = paragraphFormat(4, level <= 2 ? 12 : 8);
        applyPendingBlankLines(format);
        format.setHeadingLevel(int(level));
        appendBlock(std::move(format), renderInlineMarkdown(trimmed.mid(level + spaces).toString(), font,
                                                            m_colors.text, m_colors.link, m_colors.codeBackground));
        return true;
    }

    bool rule(QStringView trimmed)
    {
        if (trimmed.size() < 3)
            return false;
        for (QChar c : trimmed) {
            if (c != QLatin1Char('-') && c != QLatin1Char('*') && c != QLatin1Char('_'))
                return false;
        }
        flushParagraph();
        QTextBlockFormat format;
        format.setBottomMargin(8);
        applyPendingBlankLines(format);
        format.setProperty(MarkdownStyledText::HorizontalRule, true);
        format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                           QTextLength(QTextLength::PercentageLength, 100));
        QTextCharFormat chars;
        MarkdownFonts::apply(chars, MarkdownFonts::system(1));
        chars.setFontStrikeOut(true);
        chars.setProperty(MarkdownStyledText::StrikethroughColor, withAlpha(m_colors.text, 0.3f));
        appendBlock(std::move(format), MarkdownStyledText(QStringLiteral(" "), chars));
        return true;
    }

    bool listItem(QStringView line, QStringView trimmed)
    {
        enum class Kind { Task, Bullet, Numbered } kind;
        QString marker;
        qsizetype textStart = 0;
        bool done = false;
        if (isBulletChar(trimmed[0]) && spaceRun(trimmed, 1) > 0) {
            const qsizetype afterSpace = 1 + spaceRun(trimmed, 1);
            const bool box = trimmed.size() > afterSpace + 2 && trimmed[afterSpace] == QLatin1Char('[')
                && (trimmed[afterSpace + 1] == QLatin1Char(' ') || trimmed[afterSpace + 1] == QLatin1Char('x')
                    || trimmed[afterSpace + 1] == QLatin1Char('X'))
                && trimmed[afterSpace + 2] == QLatin1Char(']') && spaceRun(trimmed, afterSpace + 3) > 0;
            if (box) {
                kind = Kind::Task;
                done = trimmed[afterSpace + 1] != QLatin1Char(' ');
                textStart = afterSpace + 3 + spaceRun(trimmed, afterSpace + 3);
                marker = done ? QStringLiteral("\u2611  ") : QStringLiteral("\u2610  ");
            } else {
                kind = Kind::Bullet;
                textStart = afterSpace;
                marker = QStringLiteral("\u2022  ");
            }
        } else {
            qsizetype digits = 0;
            while (digits < trimmed.size() && trimmed[digits].isDigit())
                ++digits;
            if (digits == 0 || digits >= trimmed.size() || trimmed[digits] != QLatin1Char('.')
                || spaceRun(trimmed, digits + 1) == 0)
                return false;
            kind = Kind::Numbered;
            textStart = digits + 1 + spaceRun(trimmed, digits + 1);
            marker = trimmed.left(digits).toString() + QStringLiteral(". ");
        }
        flushParagraph();
        qsizetype leading = 0;
        while (leading < line.size() && (line[leading] == QLatin1Char(' ') || line[leading] == QLatin1Char('\t')))
            ++leading;
        const qreal indent = kIndentStep * qreal(leading);
        const qreal headIndent = indent + (kind == Kind::Numbered ? 20 : 14);
        QTextBlockFormat format = paragraphFormat(3.5, 4);
        format.setLeftMargin(headIndent);
        format.setTextIndent(indent - headIndent);
        applyPendingBlankLines(format);
        const QColor color = done ? withAlpha(m_colors.text, 0.55f) : m_colors.text;
        QTextCharFormat markerFormat;
        MarkdownFonts::apply(markerFormat, m_baseFont);
        markerFormat.setForeground(color);
        MarkdownStyledText text(marker, markerFormat);
        MarkdownStyledText item = renderInlineMarkdown(trimmed.mid(textStart).toString(), m_baseFont, color,
                                                       m_colors.link, m_colors.codeBackground);
        if (done)
            item.changeFormats(0, item.length(), [](QTextCharFormat& f) { f.setFontStrikeOut(true); });
        text.append(item);
        appendBlock(std::move(format), std::move(text));
        return true;
    }

    bool quote(QStringView trimmed)
    {
        if (!trimmed.startsWith(QLatin1Char('>')))
            return false;
        flushParagraph();
        qsizetype start = 1;
        if (start < trimmed.size() && trimmed[start].isSpace())
            ++start;
        QTextBlockFormat format = paragraphFormat(3.5, 8);
        format.setLeftMargin(12);
        applyPendingBlankLines(format);
        appendBlock(std::move(format), renderInlineMarkdown(trimmed.mid(start).toString(), m_baseFont,
                                                            withAlpha(m_colors.text, 0.7f), m_colors.link,
                                                            m_colors.codeBackground));
        return true;
    }

    static bool isTableLine(QStringView trimmed)
    {
        return trimmed.startsWith(QLatin1Char('|')) && trimmed.endsWith(QLatin1Char('|'));
    }

    // The table whose lines start at `start`, or with `continued` the rest of one whose last row
    // group is the last block; returns the offset of the line after it. Each full group of lines
    // followed by more is a block of its own and a boundary the scan can resume at.
    qsizetype table(qsizetype start, bool continued)
    {
        flushParagraph();
        QStringList lines;
        qsizetype next = start;
        while (next <= m_text.size()) {
            qsizetype lineEnd = m_text.indexOf(QLatin1Char('\n'), next);
            if (lineEnd < 0)
                lineEnd = m_text.size();
            const QStringView trimmed = trimmedLine(lineAt(next, lineEnd));
            if (!isTableLine(trimmed))
                break;
            if (lines.size() == kMarkdownTableGroupLines) {
                if (tableGroup(lines, continued)) {
                    continued = true;
                    pushCheckpoint(next, Within::TableRows);
                }
                lines.clear();
            }
            lines.append(trimmed.toString());
            next = lineEnd + 1;
        }
        if (!lines.isEmpty())
            tableGroup(lines, continued);
        return next;
    }

    // Whether the group's lines made a block (separator lines alone make none).
    bool tableGroup(const QStringList& lines, bool continued)
    {
        std::optional<MarkdownTableBlock> shape;
        if (continued && !m_output.empty() && m_output.back().table) {
            shape.emplace();
            shape->columns = m_output.back().table->columns;
            shape->widths = m_output.back().table->widths;
        }
        const size_t before = m_output.size();
        renderMarkdownTable(lines, m_output, m_baseFont, m_colors.text, m_colors.link, m_colors.codeBackground,
                            m_blankCount, shape ? &*shape : nullptr);
        return m_output.size() > before;
    }

    const MarkdownColors& m_colors;
    std::vector<MarkdownBlock>& m_output;
    std::vector<MarkdownRenderer::Checkpoint>* m_checkpoints;
    const QFont m_baseFont;
    const QFont m_codeFont;
    QStringView m_text;
    QString m_paragraph; // its lines joined by spaces
    int m_paragraphLineCount = 0;
    QStringList m_codeLines;
    qsizetype m_codeLength = 0;
    bool m_inCode = false;
    bool m_codeContinues = false; // the open code block continues one that was cut
    int m_blankCount = 0;
};

} // namespace

MarkdownRendering renderMarkdown(const QString& markdown, const MarkdownColors& colors)
{
    MarkdownRendering rendering;
    if (markdown.isEmpty())
        return rendering;
    Scanner(colors, rendering.blocks, nullptr).run(markdown, 0, 0);
    return rendering;
}

QTextDocumentFragment renderMarkdownAttributedString(const QString& markdown, const QColor& textColor,
                                                     const QColor& linkColor, const QColor& codeBackgroundColor)
{
    const MarkdownRendering rendering = renderMarkdown(markdown, {textColor, linkColor, codeBackgroundColor});
    if (rendering.isEmpty())
        return {};
    const auto document = rendering.toDocument();
    return QTextDocumentFragment(document.get());
}

const QColor& userBubbleLinkColor()
{
    static const QColor color = QColor::fromRgbF(1.0f, 0.78f, 0.45f, 1.0f);
    return color;
}

QColor quaternaryLabelColor(KavoAppearance appearance)
{
    return appearance == KavoAppearance::Dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 26);
}

MarkdownRenderer::MarkdownRenderer(const MarkdownColors& colors, const MarkdownTypeScale& scale)
    : m_colors(colors), m_scale(scale), m_document(MarkdownRendering::makeDocument())
{
}

MarkdownRenderer::~MarkdownRenderer() = default;

QTextDocument* MarkdownRenderer::update(const QString& whole, qsizetype budget)
{
    // The renderer keeps the whole text it was given (shared, never copied) and how much of it
    // is shown, so a call that only goes on rendering the same text compares nothing.
    const qsizetype shown = m_markdown.size() - m_pendingLength;
    const bool folding = budget > 0;
    if (!m_checkpoints.empty() && m_pendingLength == 0 && whole == m_markdown && (folding || !hasFoldedRows()))
        return m_document.get();
    // Text read beyond what is shown (a held back block) counts as read when it is unchanged.
    const qsizetype scanned = std::clamp(m_scannedLength, shown, m_markdown.size());
    const qsizetype common = rendererCommonPrefix(QStringView(m_markdown).first(scanned), whole);
    // Within the budget the text is shown up to a cut, like a reply that has streamed that far.
    qsizetype end = whole.size();
    if (budget > 0 && end - common > budget) {
        end = common + budget;
        if (whole.at(end - 1).isHighSurrogate())
            --end;
    }
    m_pendingLength = whole.size() - end;
    m_scannedLength = end;
    const QStringView markdown = QStringView(whole).first(end);
    // The last boundary whose preceding text is unchanged; the first line start always is one.
    auto resume = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), common,
                                   [](qsizetype value, const Checkpoint& cp) { return value < cp.offset; });
    // A cut in a paragraph line stands only while its line goes on after it: a text that now
    // ends there, or has only white space after it, reads that line from an earlier boundary.
    while (resume != m_checkpoints.begin() && std::prev(resume)->within == Checkpoint::Within::ParagraphLine
           && !paragraphLineGoesOn(markdown, std::prev(resume)->offset))
        --resume;
    Checkpoint from;
    if (resume != m_checkpoints.begin())
        from = *std::prev(resume);
    m_checkpoints.erase(resume == m_checkpoints.begin() ? resume : std::prev(resume), m_checkpoints.end());

    std::vector<MarkdownBlock>& blocks = m_rendering.blocks;
    std::vector<MarkdownBlock> oldTail(std::make_move_iterator(blocks.begin() + qsizetype(from.blockCount)),
                                       std::make_move_iterator(blocks.end()));
    blocks.resize(from.blockCount);
    m_markdown = whole;
    if (!markdown.isEmpty())
        Scanner(m_colors, blocks, &m_checkpoints).run(markdown, from.offset, from.blankCount, from.within);
    else
        m_checkpoints.push_back({});
    holdBackOpenBlock(whole.size(), shown);

    size_t firstChanged = from.blockCount;
    while (firstChanged < blocks.size() && firstChanged - from.blockCount < oldTail.size()
           && blocks[firstChanged] == oldTail[firstChanged - from.blockCount])
        ++firstChanged;
    const size_t written = from.blockCount + oldTail.size();
    // Folded rows of blocks that came out different are made again.
    for (size_t i = firstChanged; i < m_folds.size(); ++i)
        releaseFold(i);
    m_folds.resize(blocks.size());
    m_folding = folding;
    // Blocks written again may fold again.
    m_unfoldedBelow = std::min(m_unfoldedBelow, firstChanged);
    // A block before the first changed one is written again when it is to be folded now (a row
    // group that the next one follows) or, without a budget, put back in place.
    size_t rewriteFrom = firstChanged;
    if (folding) {
        if (firstChanged > 0 && foldsBlock(firstChanged - 1) && !isFolded(firstChanged - 1))
            rewriteFrom = firstChanged - 1;
    } else {
        for (size_t i = 0; i < firstChanged; ++i) {
            if (isFolded(i)) {
                rewriteFrom = i;
                break;
            }
        }
    }
    if (rewriteFrom == blocks.size() && rewriteFrom == written) {
        if (m_pendingLength == 0)
            closeTail();
        return m_document.get();
    }
    // One edit block for the cut, the new blocks and their scaling: the layout lays the
    // changed end out once, when the block closes, instead of after each step.
    QTextCursor edit(m_document.get());
    edit.beginEditBlock();
    if (rewriteFrom == firstChanged && firstChanged + 1 == written && firstChanged < blocks.size()
        && !foldsBlock(firstChanged) && !m_openTail) {
        // The last row group of a growing table gains its new rows where it stands.
        if (const std::optional<int> added = m_rendering.appendTableRows(*m_document, firstChanged, oldTail.back())) {
            prepareFolds(firstChanged + 1);
            m_rendering.writeTo(*m_document, firstChanged + 1, m_positions, &m_folds);
            if (!m_scale.isDefault())
                scaleRenderedText(*m_document, m_scale, *added);
            edit.endEditBlock();
            return m_document.get();
        }
    }
    rewrite(rewriteFrom, written);
    if (m_pendingLength > 0)
        openTail();
    else
        closeTail();
    edit.endEditBlock();
    return m_document.get();
}

void MarkdownRenderer::holdBackOpenBlock(qsizetype wholeLength, qsizetype shown)
{
    // While more text waits, the last block of a long paragraph cut into blocks is still open:
    // written now, it would be laid out again with each slice until it is whole. It is held back
    // (read again with the next slice) unless it is already shown or is the first block, so
    // that each block of a growing paragraph is laid out once.
    std::vector<MarkdownBlock>& blocks = m_rendering.blocks;
    m_heldBack.reset();
    if (m_pendingLength == 0 || blocks.size() < 2 || m_checkpoints.empty())
        return;
    const Checkpoint& last = m_checkpoints.back();
    if (last.within != Checkpoint::Within::ParagraphLine || last.blockCount + 1 != blocks.size() || last.offset < shown
        || blocks.back().table)
        return;
    m_heldBack = std::move(blocks.back());
    blocks.pop_back();
    m_pendingLength = wholeLength - last.offset;
}

void MarkdownRenderer::openTail()
{
    // Written after the block above it, the held back block would lay that block out again: it
    // goes into an empty block of its own instead, opened in the same edit as the block above.
    // The block has no height and opens as the held back block did, so that writing it there
    // later leaves the block above as it was laid out.
    const std::vector<MarkdownBlock>& blocks = m_rendering.blocks;
    if (m_openTail || !m_heldBack || blocks.empty() || blocks.back().table || blocks.back().isRule()
        || !blocks.back().format.boolProperty(MarkdownStyledText::LineContinues))
        return;
    MarkdownRendering::openBlockFor(*m_document, *m_heldBack);
    m_openTail = true;
}

void MarkdownRenderer::closeTail()
{
    if (!m_openTail)
        return;
    m_openTail = false;
    QTextCursor cursor(m_document.get());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::PreviousCharacter);
    // The block above keeps its own formats, not the empty block's.
    const QTextBlockFormat keptFormat = cursor.blockFormat();
    const QTextCharFormat keptChars = cursor.blockCharFormat();
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (cursor.blockFormat() != keptFormat)
        cursor.setBlockFormat(keptFormat);
    if (cursor.blockCharFormat() != keptChars)
        cursor.setBlockCharFormat(keptChars);
    cursor.endEditBlock();
}

bool MarkdownRenderer::rewritesInPlace(size_t from, size_t written) const
{
    if (from == 0 || from >= written || from >= m_rendering.blocks.size() || from >= m_positions.size()
        || m_rendering.blocks[from].table)
        return false;
    // The old block there and the one before it are text at the top level, each in a block of
    // its own.
    QTextCursor cursor(m_document.get());
    const int start = m_positions[from] + 1;
    if (start >= m_document->characterCount())
        return false;
    cursor.setPosition(start - 1);
    if (cursor.currentFrame() != m_document->rootFrame())
        return false;
    cursor.setPosition(start);
    return cursor.currentFrame() == m_document->rootFrame() && cursor.block().position() == start;
}

void MarkdownRenderer::rewrite(size_t from, size_t written)
{
    if (m_openTail) {
        if (from == written && from < m_rendering.blocks.size() && !m_rendering.blocks[from].table) {
            // The next block goes into the empty block opened for it.
            m_openTail = false;
            m_positions.resize(from);
            m_positions.push_back(m_document->characterCount() - 2);
            prepareFolds(from);
            m_rendering.writeTextInLastBlock(*m_document, from);
            m_rendering.writeTo(*m_document, from + 1, m_positions, &m_folds);
            if (!m_scale.isDefault())
                scaleRenderedText(*m_document, m_scale, m_positions[from] + 1);
            return;
        }
        // Either way below, what follows the first block written again goes, the empty block too.
        if (from >= written)
            closeTail();
        m_openTail = false;
    }
    if (rewritesInPlace(from, written)) {
        // The line feed before the block stays: the block above is not laid out again, so a long
        // paragraph growing slice by slice is laid out only where it grew.
        QTextCursor cursor(m_document.get());
        cursor.setPosition(m_positions[from] + 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        prepareFolds(from);
        m_rendering.writeTextInLastBlock(*m_document, from);
        m_rendering.writeTo(*m_document, from + 1, m_positions, &m_folds);
        if (!m_scale.isDefault())
            scaleRenderedText(*m_document, m_scale, m_positions[from] + 1);
        return;
    }
    if (from < written) {
        QTextCursor cursor(m_document.get());
        cursor.setPosition(from < m_positions.size() ? m_positions[from] : 0);
        // The block that ends the document after the cut would take the format of the
        // removed block after it; it keeps its own.
        const QTextBlockFormat keptFormat = from == 0 ? QTextBlockFormat() : cursor.blockFormat();
        const QTextCharFormat keptChars = from == 0 ? QTextCharFormat() : cursor.blockCharFormat();
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setBlockFormat(keptFormat);
        cursor.setBlockCharFormat(keptChars);
    }
    prepareFolds(from);
    m_rendering.writeTo(*m_document, from, m_positions, &m_folds);
    if (!m_scale.isDefault())
        scaleRenderedText(*m_document, m_scale, from == 0 ? 0 : m_positions[from] + 1);
}

bool MarkdownRenderer::foldsBlock(size_t index) const
{
    const std::vector<MarkdownBlock>& blocks = m_rendering.blocks;
    return m_folding && index >= m_unfoldedBelow && index + 1 < blocks.size() && blocks[index].table
        && blocks[index].table->continued && blocks[index + 1].table && blocks[index + 1].table->continued;
}

bool MarkdownRenderer::isFolded(size_t index) const
{
    return index < m_folds.size() && m_folds[index].objectType() != QTextFormat::NoObject;
}

void MarkdownRenderer::releaseFold(size_t index)
{
    if (!isFolded(index))
        return;
    if (FoldedTableRows* rows = FoldedTableRows::of(*m_document, false))
        rows->remove(m_folds[index]);
    m_folds[index] = QTextCharFormat();
}

void MarkdownRenderer::prepareFolds(size_t from)
{
    const std::vector<MarkdownBlock>& blocks = m_rendering.blocks;
    for (size_t i = from; i < blocks.size(); ++i) {
        if (!foldsBlock(i)) {
            releaseFold(i);
            continue;
        }
        if (isFolded(i))
            continue;
        // The group as it would stand in place: the empty block above it, the table, the block after.
        std::shared_ptr<QTextDocument> rows = MarkdownRendering::makeDocument();
        MarkdownRendering group;
        group.blocks.push_back(blocks[i]);
        std::vector<int> positions;
        group.writeTo(*rows, 0, positions);
        if (!m_scale.isDefault())
            scaleRenderedText(*rows, m_scale);
        m_folds[i] = FoldedTableRows::of(*m_document, true)->add(std::move(rows));
    }
}

bool MarkdownRenderer::hasFoldedRows() const
{
    return FoldedTableRows::holdsAny(*m_document);
}

void MarkdownRenderer::unfoldRows(int groups)
{
    size_t first = m_unfoldedBelow;
    while (first < m_folds.size() && !isFolded(first))
        ++first;
    // A folded group always has a block after it.
    if (first >= m_folds.size() || first + 1 >= m_positions.size())
        return;
    size_t below = first;
    while (below + 1 < m_positions.size() && isFolded(below) && below - first < size_t(std::max(groups, 1)))
        releaseFold(below++);
    m_unfoldedBelow = below;
    // Only the folded characters are written again, in place: what follows them stays laid out.
    const int start = m_positions[first];
    const int end = m_positions[below];
    QTextCursor cursor(m_document.get());
    cursor.beginEditBlock();
    cursor.setPosition(end);
    const QTextBlockFormat keptFormat = cursor.blockFormat();
    const QTextCharFormat keptChars = cursor.blockCharFormat();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_rendering.writeAt(cursor, first, below, m_positions, &m_folds);
    cursor.setBlockFormat(keptFormat);
    cursor.setBlockCharFormat(keptChars);
    const int shift = cursor.position() - end;
    for (size_t i = below; i < m_positions.size(); ++i)
        m_positions[i] += shift;
    if (!m_scale.isDefault())
        scaleRenderedText(*m_document, m_scale, start + 1, cursor.position());
    cursor.endEditBlock();
}
