#pragma once

#include "knowledge/KnowledgeReaderTypography.h"
#include "knowledge/KnowledgeReadingBuildResult.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// Typesets reader text for the Reading and Text tabs. The text arrives cleaned as
// KnowledgeReaderText::normalized leaves it. Pure functions; callers cache the results.
namespace KnowledgeReadingText {

// Blocks split at blank lines, each a paragraph in the typography's font and spacing, footnote
// marks raised, find matches highlighted (the active one stronger).
KnowledgeReadingBuildResult build(const QString& text, KnowledgeReaderFontChoice fontChoice,
                                  KnowledgeReaderLineSpacing lineSpacing, const QColor& primary,
                                  const QColor& secondary, double textScale, double baseSize,
                                  const QList<KnowledgeReaderFindMatch>& matches, std::optional<qsizetype> activeIndex);

// The whole text in one monospaced block "source-0", footnote marks raised, matches highlighted.
KnowledgeReadingBuildResult buildSourcePresentation(const QString& text, const QColor& primary,
                                                    const QColor& secondary,
                                                    const QList<KnowledgeReaderFindMatch>& matches,
                                                    std::optional<qsizetype> activeIndex, double baseSize);

// The styled-text range (start, end) of a visible range through the `visibleToAttributed`
// table, at least one unit long; nothing for a range outside the table.
std::optional<KnowledgeCharacterRange> attributedRangeOfMatch(const KnowledgeCharacterRange& visibleRange,
                                                              const QList<qsizetype>& visibleToAttributed);

} // namespace KnowledgeReadingText
