#include "knowledge/KnowledgeReadingText.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "knowledge/KnowledgeReaderFind.h"
#include "knowledge/KnowledgeReaderText.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <QTextBlockFormat>

#include <algorithm>

namespace {

constexpr double kReadingMinPointSize = 11;
constexpr double kReadingMaxPointSize = 48;
constexpr double kReadingFootnoteScale = 0.65;
constexpr double kReadingFootnoteRaise = 0.35;
constexpr double kReadingActiveMatchAlpha = 0.55;
constexpr double kReadingOtherMatchAlpha = 0.25;
constexpr double kReadingCodeBackgroundAlpha = 0.35;
constexpr double kReadingQuoteIndent = 14;

double clampedReadingSize(double size)
{
    return std::clamp(size, kReadingMinPointSize, kReadingMaxPointSize);
}

QString trimmedSpacesAndTabs(const QString& line)
{
    qsizetype from = 0;
    qsizetype to = line.size();
    while (from < to && (line.at(from) == u' ' || line.at(from) == u'\t'))
        ++from;
    while (to > from && (line.at(to - 1) == u' ' || line.at(to - 1) == u'\t'))
        --to;
    return line.mid(from, to - from);
}

qsizetype leadingSpacesAndTabs(const QString& line)
{
    qsizetype count = 0;
    while (count < line.size() && (line.at(count) == u' ' || line.at(count) == u'\t'))
        ++count;
    return count;
}

// Appends to the styled and the visible text together; they hold the same characters.
class ReadingTextWriter
{
public:
    // The sizes of everything written so far, to go back to.
    struct Mark
    {
        qsizetype text = 0;
        qsizetype characterFormats = 0;
        qsizetype paragraphFormats = 0;
        qsizetype blocks = 0;
    };

    explicit ReadingTextWriter(KnowledgeReadingBuildResult& result)
        : m_result(result)
    {
    }

    // About the source's length: the styled text is close to it, so a long text grows once.
    void reserve(qsizetype expected)
    {
        m_result.attributed.text.reserve(expected);
        m_result.visiblePlainText.reserve(expected);
        m_result.visibleToAttributed.reserve(expected);
    }

    void append(const QString& piece, const QTextCharFormat& format)
    {
        if (piece.isEmpty())
            return;
        const qsizetype start = m_result.attributed.text.size();
        m_result.attributed.text += piece;
        m_result.visiblePlainText += piece;
        for (qsizetype i = 0; i < piece.size(); ++i)
            m_result.visibleToAttributed.append(start + i);
        QTextLayout::FormatRange range;
        range.start = int(start);
        range.length = int(piece.size());
        range.format = format;
        m_result.attributed.characterFormats.append(range);
    }

    void styleParagraph(qsizetype start, const QTextBlockFormat& format)
    {
        const qsizetype length = m_result.attributed.text.size() - start;
        if (length > 0)
            m_result.attributed.paragraphFormats.append(KnowledgeParagraphFormatRange{start, length, format});
    }

    Mark mark() const
    {
        return Mark{m_result.attributed.text.size(), m_result.attributed.characterFormats.size(),
                    m_result.attributed.paragraphFormats.size(), m_result.blocks.size()};
    }

    void rewind(const Mark& mark)
    {
        m_result.attributed.text.truncate(mark.text);
        m_result.visiblePlainText.truncate(mark.text);
        m_result.visibleToAttributed.resize(mark.text);
        m_result.attributed.characterFormats.resize(mark.characterFormats);
        m_result.attributed.paragraphFormats.resize(mark.paragraphFormats);
        m_result.blocks.resize(mark.blocks);
    }

    qsizetype size() const { return m_result.visiblePlainText.size(); }
    KnowledgeReadingBuildResult& result() { return m_result; }

private:
    KnowledgeReadingBuildResult& m_result;
};

QTextCharFormat readingTextFormat(const QFont& font, const QColor& color)
{
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(color);
    return format;
}

QTextBlockFormat readingParagraphFormat(double lineSpacing, double before, double after, double indent)
{
    QTextBlockFormat format;
    format.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    format.setTopMargin(before);
    format.setBottomMargin(after);
    format.setLeftMargin(indent);
    return format;
}

void highlightReadingMatches(KnowledgeReadingBuildResult& result, const QList<KnowledgeReaderFindMatch>& matches,
                             std::optional<qsizetype> activeIndex)
{
    for (qsizetype k = 0; k < matches.size(); ++k) {
        const std::optional<KnowledgeCharacterRange> range =
            KnowledgeReadingText::attributedRangeOfMatch(matches.at(k).visibleRange, result.visibleToAttributed);
        if (!range)
            continue;
        QTextLayout::FormatRange highlight;
        highlight.start = int(range->start);
        highlight.length = int(range->length());
        const bool active = activeIndex && *activeIndex == k;
        highlight.format.setBackground(KnowledgeReadingText::findHighlightColor(active));
        highlight.format.setProperty(kKnowledgeFindHighlightProperty, true);
        result.attributed.characterFormats.append(highlight);
    }
}

const QRegularExpression& inlineStyleExpression()
{
    static const QRegularExpression expression(QStringLiteral(
        "\\[([^\\]]+)\\]\\([^\\)]+\\)|\\*\\*([^*]+)\\*\\*|__([^_]+)__|`([^`]+)`|\\*([^*]+)\\*|_([^_]+)_"));
    return expression;
}

struct ReadingBlockStyle
{
    QTextCharFormat format;
    QTextBlockFormat paragraph;
    QString displayText;
};

// The fonts and formats of one typography, made once per build.
struct ReadingTypeface
{
    ReadingTypeface(KnowledgeReaderFontChoice fontChoice, KnowledgeReaderLineSpacing lineSpacing, const QColor& primary,
                    const QColor& secondary, double textScale, double baseSize);

    QFont bodyFont;
    QFont headingFont;
    QFont codeFont;
    QColor primary;
    double spacing = 0;
    QTextCharFormat mark;
    QColor codeBackground;
};

// One block of the reading presentation: its line break (after the first), styled runs and
// paragraph style, and its entry in the block list.
void writeReadingBlock(ReadingTextWriter& writer, const ReadingTypeface& face, qsizetype index,
                       const QString& blockText);

} // namespace

namespace {

ReadingTypeface::ReadingTypeface(KnowledgeReaderFontChoice fontChoice, KnowledgeReaderLineSpacing lineSpacing,
                                 const QColor& primaryInk, const QColor& secondary, double textScale, double baseSize)
    : bodyFont(knowledgeReaderFont(fontChoice, false, clampedReadingSize(baseSize + textScale)))
    , headingFont(knowledgeReaderFont(fontChoice, true, clampedReadingSize(baseSize + textScale + 2)))
    , codeFont(KavoFonts::monospaced())
    , primary(primaryInk)
    , spacing(knowledgeReaderExtraLineSpacing(lineSpacing))
    , mark(KnowledgeReadingText::footnoteMarkAttributes(baseSize, secondary))
    , codeBackground(withAlpha(secondary, kReadingCodeBackgroundAlpha * 0.5))
{
    codeFont.setPointSizeF(clampedReadingSize(baseSize - 1));
}

void writeReadingBlock(ReadingTextWriter& writer, const ReadingTypeface& face, qsizetype index,
                       const QString& blockText)
{
    using namespace KnowledgeReadingText;
    const KnowledgeReadingBlockKind kind = classify(blockText);
    ReadingBlockStyle style;
    switch (kind) {
    case KnowledgeReadingBlockKind::paragraph:
        style = {readingTextFormat(face.bodyFont, face.primary), readingParagraphFormat(face.spacing, 6, 6, 0),
                 bulletedText(blockText)};
        break;
    case KnowledgeReadingBlockKind::heading:
        style = {readingTextFormat(face.headingFont, face.primary), readingParagraphFormat(face.spacing, 12, 6, 0),
                 headingText(blockText)};
        break;
    case KnowledgeReadingBlockKind::poetry:
        style = {readingTextFormat(face.bodyFont, face.primary), readingParagraphFormat(face.spacing + 2, 8, 8, 0),
                 bulletedText(blockText)};
        break;
    case KnowledgeReadingBlockKind::blockquote:
        style = {readingTextFormat(face.bodyFont, face.primary),
                 readingParagraphFormat(face.spacing, 6, 6, kReadingQuoteIndent), quoteText(blockText)};
        break;
    case KnowledgeReadingBlockKind::code:
        style = {readingTextFormat(face.codeFont, face.primary), readingParagraphFormat(2, 4, 4, 0), blockText};
        break;
    }
    const qsizetype blockStart = writer.size();
    if (index > 0)
        writer.append(QStringLiteral("\n"), style.format);
    const qsizetype paragraphStart = writer.size();
    for (const KnowledgeReaderText::Run& run : KnowledgeReaderText::runs(style.displayText)) {
        if (run.isSuperscript) {
            writer.append(run.text, face.mark);
            continue;
        }
        for (const InlineStyleSegment& segment : inlineSegments(run.text)) {
            if (segment.isCode) {
                QTextCharFormat code = readingTextFormat(face.codeFont, face.primary);
                code.setBackground(face.codeBackground);
                writer.append(segment.text, code);
                continue;
            }
            QFont font = style.format.font();
            if (segment.isBold)
                font.setWeight(QFont::Bold);
            if (segment.isItalic)
                font.setItalic(true);
            writer.append(segment.text, readingTextFormat(font, face.primary));
        }
    }
    // The separating line break belongs to the previous paragraph of the document.
    writer.styleParagraph(paragraphStart, style.paragraph);
    KnowledgeReadingBlock block;
    block.id = QStringLiteral("block-") + QString::number(index);
    block.kind = kind;
    if (kind == KnowledgeReadingBlockKind::heading)
        block.outlineTitle = style.displayText.trimmed();
    block.visibleRange = KnowledgeCharacterRange{blockStart, writer.size()};
    writer.result().blocks.append(block);
}

} // namespace

namespace KnowledgeReadingText {

QTextCharFormat footnoteMarkAttributes(double size, const QColor& color)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(clampedReadingSize(kReadingFootnoteScale * size));
    QTextCharFormat format = readingTextFormat(font, color);
    format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    format.setProperty(QTextFormat::UserProperty, kReadingFootnoteRaise * size);
    return format;
}

QStringList splitParagraphs(const QString& text)
{
    QStringList blocks;
    for (const QString& piece : text.split(QStringLiteral("\n\n"))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            blocks.append(trimmed);
    }
    return blocks;
}

bool shouldMerge(const QString& previous, const QString& next)
{
    if (previous.isEmpty() || next.isEmpty() || previous.contains(u'\n') || next.contains(u'\n'))
        return false;
    const auto mergeable = [](KnowledgeReadingBlockKind kind) {
        return kind == KnowledgeReadingBlockKind::paragraph || kind == KnowledgeReadingBlockKind::poetry;
    };
    if (!mergeable(classify(previous)) || !mergeable(classify(next)))
        return false;
    for (const QChar c : next) {
        if (c.isSpace())
            continue;
        if (c.isLetter() && c.isLower())
            return true;
        break;
    }
    static const QString joiners = QStringLiteral(",;:\u2014-");
    return joiners.contains(previous.back());
}

QStringList mergeBrokenParagraphs(const QStringList& pieces)
{
    QStringList blocks;
    for (const QString& raw : pieces) {
        const QString piece = raw.trimmed();
        if (!blocks.isEmpty() && shouldMerge(blocks.last(), piece))
            blocks.last() += u' ' + piece;
        else
            blocks.append(piece);
    }
    return blocks;
}

bool isCodeBlock(const QString& block)
{
    const QStringList lines = block.split(u'\n');
    const qsizetype n = lines.size();
    const qsizetype indented = std::count_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("    ")) || line.startsWith(u'\t');
    });
    if (n < 1)
        return false;
    return n < 3 ? indented >= 1 : indented >= n / 2;
}

bool isHeadingBlock(const QString& block)
{
    if (block.startsWith(u'#'))
        return true;
    const QStringList lines = block.split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() != 1)
        return false;
    const QString line = trimmedSpacesAndTabs(lines.first());
    if (line.size() < 3 || line.size() > 120)
        return false;
    bool hasLetter = false;
    bool allUpper = true;
    for (const QChar c : line) {
        if (!c.isLetter())
            continue;
        hasLetter = true;
        if (!c.isUpper())
            allUpper = false;
    }
    if (!hasLetter)
        return false;
    return allUpper || (line.endsWith(u':') && line.size() < 80);
}

bool isPoetryBlock(const QString& block)
{
    const QStringList lines = block.split(u'\n');
    if (lines.size() < 2)
        return false;
    qsizetype count = 0;
    qsizetype characters = 0;
    for (const QString& line : lines) {
        if (trimmedSpacesAndTabs(line).isEmpty())
            continue;
        ++count;
        characters += line.size();
    }
    return count >= 2 && characters / count < 72;
}

KnowledgeReadingBlockKind classify(const QString& rawBlock)
{
    const QString block = rawBlock.trimmed();
    if (block.isEmpty())
        return KnowledgeReadingBlockKind::paragraph;
    if (isCodeBlock(block))
        return KnowledgeReadingBlockKind::code;
    if (block.startsWith(u'>'))
        return KnowledgeReadingBlockKind::blockquote;
    if (isHeadingBlock(block))
        return KnowledgeReadingBlockKind::heading;
    if (isPoetryBlock(block))
        return KnowledgeReadingBlockKind::poetry;
    return KnowledgeReadingBlockKind::paragraph;
}

QString headingText(const QString& block)
{
    QStringList lines = block.split(u'\n');
    for (QString& line : lines) {
        const QString trimmed = trimmedSpacesAndTabs(line);
        if (!trimmed.startsWith(u'#'))
            continue;
        qsizetype marks = 0;
        while (marks < trimmed.size() && trimmed.at(marks) == u'#')
            ++marks;
        line = trimmedSpacesAndTabs(trimmed.mid(marks));
    }
    return lines.join(u'\n');
}

QString bulletedText(const QString& block)
{
    QStringList lines = block.split(u'\n');
    for (QString& line : lines) {
        const qsizetype indent = leadingSpacesAndTabs(line);
        const QStringView rest = QStringView(line).mid(indent);
        if (rest.startsWith(u"- ") || rest.startsWith(u"* ") || rest.startsWith(u"+ "))
            line = line.left(indent) + QStringLiteral("\u2022 ") + rest.mid(2).toString();
    }
    return lines.join(u'\n');
}

QString quoteText(const QString& block)
{
    QStringList lines = block.split(u'\n');
    for (QString& line : lines) {
        if (line.startsWith(QStringLiteral("> ")))
            line.remove(0, 2);
        else if (line.startsWith(u'>'))
            line.remove(0, 1);
    }
    return lines.join(u'\n');
}

QList<InlineStyleSegment> inlineSegments(const QString& text)
{
    QList<InlineStyleSegment> segments;
    if (text.isEmpty())
        return segments;
    const auto addPlain = [&segments](const QString& piece) {
        if (!piece.isEmpty())
            segments.append(InlineStyleSegment{piece, false, false, false});
    };
    qsizetype cursor = 0;
    const QRegularExpression& expression = inlineStyleExpression();
    if (expression.isValid()) {
        QRegularExpressionMatchIterator it = expression.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            addPlain(text.mid(cursor, match.capturedStart() - cursor));
            cursor = match.capturedEnd();
            for (int group = 1; group <= 6; ++group) {
                if (match.capturedStart(group) < 0)
                    continue;
                InlineStyleSegment segment{match.captured(group), group == 2 || group == 3, group == 5 || group == 6,
                                           group == 4};
                if (!segment.text.isEmpty())
                    segments.append(segment);
                break;
            }
        }
    }
    addPlain(text.mid(cursor));
    if (segments.isEmpty())
        segments.append(InlineStyleSegment{text, false, false, false});
    return segments;
}

KnowledgeReadingBuildResult build(const QString& text, KnowledgeReaderFontChoice fontChoice,
                                  KnowledgeReaderLineSpacing lineSpacing, const QColor& primary,
                                  const QColor& secondary, double textScale, double baseSize,
                                  const QList<KnowledgeReaderFindMatch>& matches, std::optional<qsizetype> activeIndex)
{
    const ReadingTypeface face(fontChoice, lineSpacing, primary, secondary, textScale, baseSize);
    KnowledgeReadingBuildResult result;
    ReadingTextWriter writer(result);
    writer.reserve(text.size());
    const QStringList blocks = mergeBrokenParagraphs(splitParagraphs(text));
    for (qsizetype i = 0; i < blocks.size(); ++i)
        writeReadingBlock(writer, face, i, blocks.at(i));
    highlightReadingMatches(result, matches, activeIndex);
    return result;
}

KnowledgeReadingBuildResult buildSourcePresentation(const QString& text, const QColor& primary,
                                                    const QColor& secondary,
                                                    const QList<KnowledgeReaderFindMatch>& matches,
                                                    std::optional<qsizetype> activeIndex, double baseSize)
{
    QFont font = KavoFonts::monospaced();
    font.setPointSizeF(clampedReadingSize(baseSize));
    const QTextCharFormat plain = readingTextFormat(font, primary);
    const QTextCharFormat mark = footnoteMarkAttributes(baseSize, secondary);
    KnowledgeReadingBuildResult result;
    ReadingTextWriter writer(result);
    writer.reserve(text.size());
    for (const KnowledgeReaderText::Run& run : KnowledgeReaderText::runs(text))
        writer.append(run.text, run.isSuperscript ? mark : plain);
    writer.styleParagraph(0, readingParagraphFormat(0, 0, 0, 0));
    KnowledgeReadingBlock block;
    block.id = QStringLiteral("source-0");
    block.visibleRange = KnowledgeCharacterRange{0, writer.size()};
    result.blocks.append(block);
    highlightReadingMatches(result, matches, activeIndex);
    return result;
}

QList<KnowledgeReaderFindMatch> findMatches(const QString& visiblePlainText, const QString& query)
{
    return findReaderMatches(visiblePlainText, query);
}

std::optional<KnowledgeCharacterRange> attributedRangeOfMatch(const KnowledgeCharacterRange& visibleRange,
                                                              const QList<qsizetype>& visibleToAttributed)
{
    const QList<qsizetype>& table = visibleToAttributed;
    if (table.isEmpty() || visibleRange.start < 0 || visibleRange.end - 1 < visibleRange.start
        || visibleRange.end - 1 >= table.size())
        return std::nullopt;
    const qsizetype start = table.at(visibleRange.start);
    // The table has one entry per UTF-16 unit, so a match that ends the text runs past its last
    // unit and takes a whole surrogate pair along.
    const qsizetype end =
        visibleRange.end < table.size() ? table.at(visibleRange.end) : table.at(visibleRange.end - 1) + 1;
    return KnowledgeCharacterRange{start, start + std::max<qsizetype>(end - start, 1)};
}

std::optional<qsizetype> nextFindIndex(std::optional<qsizetype> current, qsizetype count, bool forward)
{
    return nextReaderFindIndex(current, count, forward);
}

QList<std::pair<QString, KnowledgeReadingBlock>> outlineEntries(const QList<KnowledgeReadingBlock>& blocks)
{
    QList<std::pair<QString, KnowledgeReadingBlock>> entries;
    for (const KnowledgeReadingBlock& block : blocks) {
        if (!block.outlineTitle)
            continue;
        const QString title = block.outlineTitle->trimmed();
        if (!title.isEmpty())
            entries.append({title, block});
    }
    return entries;
}

void highlightMatches(KnowledgeReadingBuildResult& result, const QList<KnowledgeReaderFindMatch>& matches,
                      std::optional<qsizetype> activeIndex)
{
    highlightReadingMatches(result, matches, activeIndex);
}

QColor findHighlightColor(bool active)
{
    return withAlpha(QColor(255, 204, 0), active ? kReadingActiveMatchAlpha : kReadingOtherMatchAlpha);
}

GrowingBuild::GrowingBuild(bool sourcePresentation, KnowledgeReaderFontChoice fontChoice,
                           KnowledgeReaderLineSpacing lineSpacing, const QColor& primary, const QColor& secondary,
                           double textScale, double baseSize)
    : m_source(sourcePresentation)
    , m_fontChoice(fontChoice)
    , m_lineSpacing(lineSpacing)
    , m_primary(primary)
    , m_secondary(secondary)
    , m_textScale(textScale)
    , m_baseSize(baseSize)
{
}

bool GrowingBuild::holds(const QString& rawText) const
{
    return rawText.size() == m_rawText.size()
        && (rawText.constData() == m_rawText.constData() || rawText == m_rawText);
}

bool GrowingBuild::update(const QString& rawText)
{
    if (holds(rawText) && !m_rawText.isNull())
        return true;
    if (m_source) {
        // One block over the whole text: nothing of it is settled.
        m_rawText = rawText;
        m_result = buildSourcePresentation(KnowledgeReaderText::normalized(rawText), m_primary, m_secondary, {},
                                           std::nullopt, m_baseSize);
        return false;
    }
    const bool extends = !m_rawText.isNull() && rawText.size() > m_rawText.size()
        && QStringView(rawText).first(m_rawText.size()) == m_rawText;
    if (!extends) {
        m_scanFrom = 0;
        m_openBlock.reset();
        m_writtenBlocks = 0;
        m_settled = {};
        m_result = {};
    }
    m_rawText = rawText;
    ReadingTextWriter writer(m_result);
    writer.rewind(ReadingTextWriter::Mark{m_settled.text, m_settled.characterFormats, m_settled.paragraphFormats,
                                          m_settled.blocks});
    if (!extends)
        writer.reserve(rawText.size());
    const ReadingTypeface face(m_fontChoice, m_lineSpacing, m_primary, m_secondary, m_textScale, m_baseSize);

    // Paragraphs are the runs of lines between blank lines, as the normalized text splits them:
    // "\r\n" and "\r" break lines too, and spaces and tabs ending a line do not count.
    // A paragraph is finished once a blank line after it has ended.
    const auto takePiece = [&](const QString& piece) {
        if (piece.isEmpty())
            return;
        if (m_openBlock && shouldMerge(*m_openBlock, piece)) {
            *m_openBlock += u' ' + piece;
            return;
        }
        if (m_openBlock)
            writeReadingBlock(writer, face, m_writtenBlocks++, *m_openBlock);
        m_openBlock = piece;
    };
    const qsizetype length = rawText.size();
    const QChar* units = rawText.constData();
    QString group;
    bool groupHasLines = false;
    qsizetype position = m_scanFrom;
    while (position < length) {
        qsizetype end = position;
        while (end < length && units[end] != u'\n' && units[end] != u'\r')
            ++end;
        if (end == length)
            break; // the last line may go on
        qsizetype next = end + 1;
        if (units[end] == u'\r' && next < length && units[next] == u'\n')
            ++next;
        qsizetype stop = end;
        while (stop > position && (units[stop - 1] == u' ' || units[stop - 1] == u'\t'))
            --stop;
        if (stop == position) {
            if (groupHasLines)
                takePiece(group.trimmed());
            group.clear();
            groupHasLines = false;
            m_scanFrom = next;
        } else {
            if (groupHasLines)
                group += u'\n';
            group += QStringView(rawText).sliced(position, stop - position);
            groupHasLines = true;
        }
        position = next;
    }
    const ReadingTextWriter::Mark settled = writer.mark();
    m_settled = Sizes{settled.text, settled.characterFormats, settled.paragraphFormats, settled.blocks};

    // The unfinished rest: written now, taken back by the next update.
    if (position < length) {
        qsizetype stop = length;
        while (stop > position && (units[stop - 1] == u' ' || units[stop - 1] == u'\t'))
            --stop;
        if (stop > position) {
            if (groupHasLines)
                group += u'\n';
            group += QStringView(rawText).sliced(position, stop - position);
        }
    }
    std::optional<QString> last = m_openBlock;
    qsizetype index = m_writtenBlocks;
    const QString tail = group.trimmed();
    if (!tail.isEmpty()) {
        if (last && shouldMerge(*last, tail)) {
            *last += u' ' + tail;
        } else {
            if (last)
                writeReadingBlock(writer, face, index++, *last);
            last = tail;
        }
    }
    if (last)
        writeReadingBlock(writer, face, index, *last);
    return extends;
}

} // namespace KnowledgeReadingText
