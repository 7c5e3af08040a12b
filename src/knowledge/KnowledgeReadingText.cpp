#include "knowledge/KnowledgeReadingText.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "knowledge/KnowledgeReaderText.h"

#include <QFontDatabase>
#include <QTextCharFormat>

#include <algorithm>

namespace {

constexpr double kReadingMinPointSize = 11;
constexpr double kReadingMaxPointSize = 48;
constexpr double kReadingParagraphSpace = 6;
constexpr double kReadingFootnoteScale = 0.65;
constexpr double kReadingFootnoteRaise = 0.35;
constexpr double kReadingActiveMatchAlpha = 0.55;
constexpr double kReadingOtherMatchAlpha = 0.25;

double clampedReadingSize(double size)
{
    return std::clamp(size, kReadingMinPointSize, kReadingMaxPointSize);
}

// Appends to the styled and the visible text together; they hold the same characters.
class ReadingTextWriter
{
public:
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

    void appendRuns(const QString& text, const QTextCharFormat& plain, const QTextCharFormat& mark)
    {
        for (const KnowledgeReaderText::Run& run : KnowledgeReaderText::runs(text))
            append(run.text, run.isSuperscript ? mark : plain);
    }

    void styleParagraph(qsizetype start, const QTextBlockFormat& format)
    {
        const qsizetype length = m_result.attributed.text.size() - start;
        if (length > 0)
            m_result.attributed.paragraphFormats.append(KnowledgeParagraphFormatRange{start, length, format});
    }

    qsizetype size() const { return m_result.visiblePlainText.size(); }
    KnowledgeReadingBuildResult& result() { return m_result; }

private:
    KnowledgeReadingBuildResult m_result;
};

QTextCharFormat readingTextFormat(const QFont& font, const QColor& color)
{
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(color);
    return format;
}

QTextCharFormat footnoteMarkFormat(double size, const QColor& color)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(clampedReadingSize(kReadingFootnoteScale * size));
    QTextCharFormat format = readingTextFormat(font, color);
    format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    format.setProperty(QTextFormat::UserProperty, kReadingFootnoteRaise * size);
    return format;
}

void highlightReadingMatches(KnowledgeReadingBuildResult& result, const QList<KnowledgeReaderFindMatch>& matches,
                             std::optional<qsizetype> activeIndex)
{
    const QColor yellow(255, 204, 0);
    for (qsizetype k = 0; k < matches.size(); ++k) {
        const std::optional<KnowledgeCharacterRange> range =
            KnowledgeReadingText::attributedRangeOfMatch(matches.at(k).visibleRange, result.visibleToAttributed);
        if (!range)
            continue;
        QTextLayout::FormatRange highlight;
        highlight.start = int(range->start);
        highlight.length = int(range->length());
        const bool active = activeIndex && *activeIndex == k;
        highlight.format.setBackground(withAlpha(yellow, active ? kReadingActiveMatchAlpha : kReadingOtherMatchAlpha));
        result.attributed.characterFormats.append(highlight);
    }
}

QStringList readingParagraphs(const QString& text)
{
    QStringList blocks;
    for (const QString& piece : text.split(QStringLiteral("\n\n"))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            blocks.append(trimmed);
    }
    return blocks;
}

} // namespace

namespace KnowledgeReadingText {

KnowledgeReadingBuildResult build(const QString& text, KnowledgeReaderFontChoice fontChoice,
                                  KnowledgeReaderLineSpacing lineSpacing, const QColor& primary,
                                  const QColor& secondary, double textScale, double baseSize,
                                  const QList<KnowledgeReaderFindMatch>& matches, std::optional<qsizetype> activeIndex)
{
    const QTextCharFormat body =
        readingTextFormat(knowledgeReaderFont(fontChoice, false, clampedReadingSize(baseSize + textScale)), primary);
    const QTextCharFormat mark = footnoteMarkFormat(baseSize, secondary);
    QTextBlockFormat paragraph;
    paragraph.setLineHeight(knowledgeReaderExtraLineSpacing(lineSpacing), QTextBlockFormat::LineDistanceHeight);
    paragraph.setTopMargin(kReadingParagraphSpace);
    paragraph.setBottomMargin(kReadingParagraphSpace);

    ReadingTextWriter writer;
    const QStringList blocks = readingParagraphs(text);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const qsizetype blockStart = writer.size();
        if (i > 0)
            writer.append(QStringLiteral("\n"), body);
        writer.appendRuns(blocks.at(i), body, mark);
        writer.styleParagraph(blockStart, paragraph);
        KnowledgeReadingBlock block;
        block.id = QStringLiteral("block-") + QString::number(i);
        block.visibleRange = KnowledgeCharacterRange{blockStart, writer.size()};
        writer.result().blocks.append(block);
    }
    highlightReadingMatches(writer.result(), matches, activeIndex);
    return writer.result();
}

KnowledgeReadingBuildResult buildSourcePresentation(const QString& text, const QColor& primary,
                                                    const QColor& secondary,
                                                    const QList<KnowledgeReaderFindMatch>& matches,
                                                    std::optional<qsizetype> activeIndex, double baseSize)
{
    QFont font = KavoFonts::monospaced();
    font.setPointSizeF(clampedReadingSize(baseSize));
    ReadingTextWriter writer;
    writer.appendRuns(text, readingTextFormat(font, primary), footnoteMarkFormat(baseSize, secondary));
    writer.styleParagraph(0, QTextBlockFormat());
    KnowledgeReadingBlock block;
    block.id = QStringLiteral("source-0");
    block.visibleRange = KnowledgeCharacterRange{0, writer.size()};
    writer.result().blocks.append(block);
    highlightReadingMatches(writer.result(), matches, activeIndex);
    return writer.result();
}

std::optional<KnowledgeCharacterRange> attributedRangeOfMatch(const KnowledgeCharacterRange& visibleRange,
                                                              const QList<qsizetype>& visibleToAttributed)
{
    const QList<qsizetype>& table = visibleToAttributed;
    if (table.isEmpty() || visibleRange.start < 0 || visibleRange.end - 1 < visibleRange.start
        || visibleRange.end - 1 >= table.size())
        return std::nullopt;
    const qsizetype start = table.at(visibleRange.start);
    const qsizetype end = visibleRange.end < table.size() ? table.at(visibleRange.end) : table.at(visibleRange.end - 1) + 1;
    return KnowledgeCharacterRange{start, start + std::max<qsizetype>(end - start, 1)};
}

} // namespace KnowledgeReadingText
