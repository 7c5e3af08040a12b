#pragma once

#include "knowledge/KnowledgeReaderFindMatch.h"

#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextFormat>
#include <QTextLayout>

#include <optional>

// Marks a character format that is a find highlight; the reader draws those as selections.
inline constexpr int kKnowledgeFindHighlightProperty = QTextFormat::UserProperty + 1;

enum class KnowledgeReadingBlockKind { paragraph, heading, poetry, blockquote, code };

// One block of the reading presentation (a paragraph, heading, …) and where it sits in the
// visible text; every block but the first starts at the line break before it.
struct KnowledgeReadingBlock
{
    QString id; // "block-<index>", "source-0" for the source presentation
    KnowledgeReadingBlockKind kind = KnowledgeReadingBlockKind::paragraph;
    std::optional<QString> outlineTitle; // headings only
    KnowledgeCharacterRange visibleRange;

    bool operator==(const KnowledgeReadingBlock&) const = default;
};

// A paragraph style over a range of the styled text.
struct KnowledgeParagraphFormatRange
{
    qsizetype start = 0;
    qsizetype length = 0;
    QTextBlockFormat format;

    bool operator==(const KnowledgeParagraphFormatRange&) const = default;
};

// Styled text: the characters with their character and paragraph formats, in text order.
struct KnowledgeAttributedText
{
    QString text;
    QList<QTextLayout::FormatRange> characterFormats;
    QList<KnowledgeParagraphFormatRange> paragraphFormats;

    bool operator==(const KnowledgeAttributedText&) const = default;
};

// The reading build of the reader text: the styled text, what is visible (the same characters),
// where each visible character (UTF-16 unit) sits in the styled text, and the blocks.
struct KnowledgeReadingBuildResult
{
    KnowledgeAttributedText attributed;
    QString visiblePlainText;
    QList<qsizetype> visibleToAttributed;
    QList<KnowledgeReadingBlock> blocks;

    bool operator==(const KnowledgeReadingBuildResult&) const = default;
};

// Names a styled text without reading it. The texts of one `identity` only grow at their end,
// and their first `settledLength` units keep their characters and styles while they grow, so a
// view can lay out only what follows. Identity 0 names nothing.
struct KnowledgeStyledTextStamp
{
    quint64 identity = 0;
    qsizetype length = 0;
    qsizetype settledLength = 0;

    bool operator==(const KnowledgeStyledTextStamp&) const = default;
};
