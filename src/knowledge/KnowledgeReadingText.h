#pragma once

#include "knowledge/KnowledgeReaderTypography.h"
#include "knowledge/KnowledgeReadingBuildResult.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

#include <optional>
#include <utility>

// Typesets reader text for the Reading and Text tabs. The text arrives cleaned as
// KnowledgeReaderText::normalized leaves it. Pure functions; callers cache the results.
// Positions in the visible text are UTF-16 units; the styled text holds the same characters.
namespace KnowledgeReadingText {

// A piece of a run with its Markdown emphasis.
struct InlineStyleSegment
{
    QString text;
    bool isBold = false;
    bool isItalic = false;
    bool isCode = false;

    bool operator==(const InlineStyleSegment&) const = default;
};

// Blocks split at blank lines and repaired where extraction broke a paragraph, classified as
// paragraph, heading, verse, quotation or code and typeset in the typography's font and spacing;
// footnote marks raised, find matches highlighted (the active one stronger).
KnowledgeReadingBuildResult build(const QString& text, KnowledgeReaderFontChoice fontChoice,
                                  KnowledgeReaderLineSpacing lineSpacing, const QColor& primary,
                                  const QColor& secondary, double textScale, double baseSize,
                                  const QList<KnowledgeReaderFindMatch>& matches, std::optional<qsizetype> activeIndex);

// The whole text in one monospaced block "source-0", footnote marks raised, matches highlighted.
KnowledgeReadingBuildResult buildSourcePresentation(const QString& text, const QColor& primary,
                                                    const QColor& secondary,
                                                    const QList<KnowledgeReaderFindMatch>& matches,
                                                    std::optional<qsizetype> activeIndex, double baseSize);

// The background of a find match, the active one stronger.
QColor findHighlightColor(bool active);

// Adds the matches' highlights (find-highlight backgrounds) to a build.
void highlightMatches(KnowledgeReadingBuildResult& result, const QList<KnowledgeReaderFindMatch>& matches,
                      std::optional<qsizetype> activeIndex);

// Non-overlapping, case-insensitive occurrences of the trimmed query (two characters or more).
QList<KnowledgeReaderFindMatch> findMatches(const QString& visiblePlainText, const QString& query);

// The styled-text range (start, end) of a visible range through the `visibleToAttributed`
// table, at least one unit long; nothing for a range
// outside the table.
std::optional<KnowledgeCharacterRange> attributedRangeOfMatch(const KnowledgeCharacterRange& visibleRange,
                                                              const QList<qsizetype>& visibleToAttributed);

// The match after (or before) `current`, wrapping; none without matches.
std::optional<qsizetype> nextFindIndex(std::optional<qsizetype> current, qsizetype count, bool forward);

// (title, block) for every heading block with a non-empty title, in order.
QList<std::pair<QString, KnowledgeReadingBlock>> outlineEntries(const QList<KnowledgeReadingBlock>& blocks);

// The building steps, public for their tests.
QStringList splitParagraphs(const QString& text);
QStringList mergeBrokenParagraphs(const QStringList& pieces);
bool shouldMerge(const QString& previous, const QString& next);
KnowledgeReadingBlockKind classify(const QString& block);
bool isCodeBlock(const QString& block);
bool isHeadingBlock(const QString& block);
bool isPoetryBlock(const QString& block);
QString headingText(const QString& block);
QString bulletedText(const QString& block);
QString quoteText(const QString& block);
QList<InlineStyleSegment> inlineSegments(const QString& text);
// Raised footnote marks: the system font at 0.65 × `size` in `color`.
QTextCharFormat footnoteMarkAttributes(double size, const QColor& color);

// The presentation of a reader text that grows at its end, as a document arrives chunk by
// chunk. Each update builds only what the new text can change: the last paragraph already
// shown (a paragraph goes on, or the next one joins it) and what follows. The result equals
// build() or buildSourcePresentation() of the whole normalized text, without highlights; the
// source presentation is one block and is built whole.
class GrowingBuild
{
public:
    GrowingBuild(bool sourcePresentation, KnowledgeReaderFontChoice fontChoice, KnowledgeReaderLineSpacing lineSpacing,
                 const QColor& primary, const QColor& secondary, double textScale, double baseSize);

    // Brings the result up to `rawText` (as the reader holds it, not normalized). A text that
    // does not start with the last one is built from the start; false then.
    bool update(const QString& rawText);
    // Whether the result is that of `rawText`.
    bool holds(const QString& rawText) const;

    const KnowledgeReadingBuildResult& result() const { return m_result; }
    // The styled text before this point stays as it is while the text only grows.
    qsizetype settledLength() const { return m_settled.text; }

private:
    struct Sizes
    {
        qsizetype text = 0;
        qsizetype characterFormats = 0;
        qsizetype paragraphFormats = 0;
        qsizetype blocks = 0;
    };
    bool m_source;
    KnowledgeReaderFontChoice m_fontChoice;
    KnowledgeReaderLineSpacing m_lineSpacing;
    QColor m_primary;
    QColor m_secondary;
    double m_textScale;
    double m_baseSize;

    QString m_rawText;
    // Where the lines start that a longer text may still change.
    qsizetype m_scanFrom = 0;
    // The last block of the finished paragraphs: the next paragraph may still join it.
    std::optional<QString> m_openBlock;
    qsizetype m_writtenBlocks = 0;
    Sizes m_settled;
    KnowledgeReadingBuildResult m_result;
};

} // namespace KnowledgeReadingText
