#pragma once

#include <QFont>
#include <QList>
#include <QString>

#include <optional>

// The reading fonts; raw values equal the names.
enum class KnowledgeReaderFontChoice {
    system, newYork, iowanOldStyle, charter, georgia, palatino, baskerville, timesNewRoman, helveticaNeue,
    avenirNext, optima, menlo
};

// Exact match of the raw value; nothing for any other text.
std::optional<KnowledgeReaderFontChoice> knowledgeReaderFontChoiceFromRaw(const QString& raw);
// The family name, none for the system font.
std::optional<QString> knowledgeReaderFontFamily(KnowledgeReaderFontChoice choice);
// The choice's font at `pointSize`; a family missing here falls back to a font of its kind.
QFont knowledgeReaderFont(KnowledgeReaderFontChoice choice, bool bold, qreal pointSize);

enum class KnowledgeReaderLineSpacing { compact, standard, relaxed };

std::optional<KnowledgeReaderLineSpacing> knowledgeReaderLineSpacingFromRaw(const QString& raw);
// Points added between lines: 0, 8 and 18.
qreal knowledgeReaderExtraLineSpacing(KnowledgeReaderLineSpacing spacing);

// The typography a reader or the Markdown restyler draws with. `textScale` is added to the base
// size in points (0 = no change).
struct KnowledgeReaderTypography
{
    KnowledgeReaderFontChoice fontChoice = KnowledgeReaderFontChoice::system;
    double textScale = 0;
    KnowledgeReaderLineSpacing lineSpacing = KnowledgeReaderLineSpacing::standard;
    bool isSourcePresentation = false;

    bool operator==(const KnowledgeReaderTypography&) const = default;
};

// "System (SF)", "New York", … as the font menu shows them.
QString knowledgeReaderFontDisplayName(KnowledgeReaderFontChoice choice);
// Every choice, in menu order.
QList<KnowledgeReaderFontChoice> knowledgeReaderFontChoices();
// The stored raw value ("system", "newYork", …).
QString knowledgeReaderFontRawValue(KnowledgeReaderFontChoice choice);
