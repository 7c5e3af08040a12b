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

// Font menu sections, in order: "System", "Serif", "Sans-serif", "Monospaced".
enum class KnowledgeReaderFontCategory { system, serif, sans, mono };

// Exact match of the raw value; nothing for any other text.
std::optional<KnowledgeReaderFontChoice> knowledgeReaderFontChoiceFromRaw(const QString& raw);
// The family name, none for the system font.
std::optional<QString> knowledgeReaderFontFamily(KnowledgeReaderFontChoice choice);
// The choice's font at `pointSize`, drawn with the installed Debian family of its kind; a
// family missing here falls back to the system font (semibold when bold).
QFont knowledgeReaderFont(KnowledgeReaderFontChoice choice, bool bold, qreal pointSize);
// The installed family a choice is drawn with (the system family for `system`).
QString knowledgeReaderInstalledFamily(KnowledgeReaderFontChoice choice);
KnowledgeReaderFontCategory knowledgeReaderFontCategory(KnowledgeReaderFontChoice choice);
QString knowledgeReaderFontCategoryTitle(KnowledgeReaderFontCategory category);
// A stored font setting: a raw value, "serif" as New York, anything else as the system font.
KnowledgeReaderFontChoice knowledgeReaderStoredFontChoice(const QString& stored);

enum class KnowledgeReaderLineSpacing { compact, standard, relaxed };

std::optional<KnowledgeReaderLineSpacing> knowledgeReaderLineSpacingFromRaw(const QString& raw);
// Points added between lines: 0, 8 and 18.
qreal knowledgeReaderExtraLineSpacing(KnowledgeReaderLineSpacing spacing);
// A stored line spacing: "compact" and "relaxed" as named, anything else as standard.
KnowledgeReaderLineSpacing knowledgeReaderStoredLineSpacing(const QString& stored);
QString knowledgeReaderLineSpacingRawValue(KnowledgeReaderLineSpacing spacing);
// "Compact", "Standard", "Relaxed".
QString knowledgeReaderLineSpacingLabel(KnowledgeReaderLineSpacing spacing);

// The user-defaults keys of the knowledge reader's typography and the original's zoom.
inline constexpr char kKnowledgeReaderFontKey[] = "kavo_knowledge_reader_font";
inline constexpr char kKnowledgeReaderTextScaleKey[] = "kavo_knowledge_reader_text_scale";
inline constexpr char kKnowledgeReaderLineSpacingKey[] = "kavo_knowledge_reader_line_spacing";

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
