#include "knowledge/KnowledgeReaderTypography.h"

#include <QFontDatabase>

namespace {

struct KnowledgeReaderFontRow
{
    KnowledgeReaderFontChoice choice;
    const char* raw;
    const char* family;
    QFont::StyleHint hint;
};

constexpr KnowledgeReaderFontRow kKnowledgeReaderFontRows[] = {
    {KnowledgeReaderFontChoice::system, "system", nullptr, QFont::SansSerif},
    {KnowledgeReaderFontChoice::newYork, "newYork", "New York", QFont::Serif},
    {KnowledgeReaderFontChoice::iowanOldStyle, "iowanOldStyle", "Iowan Old Style", QFont::Serif},
    {KnowledgeReaderFontChoice::charter, "charter", "Charter", QFont::Serif},
    {KnowledgeReaderFontChoice::georgia, "georgia", "Georgia", QFont::Serif},
    {KnowledgeReaderFontChoice::palatino, "palatino", "Palatino", QFont::Serif},
    {KnowledgeReaderFontChoice::baskerville, "baskerville", "Baskerville", QFont::Serif},
    {KnowledgeReaderFontChoice::timesNewRoman, "timesNewRoman", "Times New Roman", QFont::Serif},
    {KnowledgeReaderFontChoice::helveticaNeue, "helveticaNeue", "Helvetica Neue", QFont::SansSerif},
    {KnowledgeReaderFontChoice::avenirNext, "avenirNext", "Avenir Next", QFont::SansSerif},
    {KnowledgeReaderFontChoice::optima, "optima", "Optima", QFont::SansSerif},
    {KnowledgeReaderFontChoice::menlo, "menlo", "Menlo", QFont::Monospace},
};

const KnowledgeReaderFontRow& knowledgeReaderFontRow(KnowledgeReaderFontChoice choice)
{
    return kKnowledgeReaderFontRows[int(choice)];
}

} // namespace

std::optional<KnowledgeReaderFontChoice> knowledgeReaderFontChoiceFromRaw(const QString& raw)
{
    for (const KnowledgeReaderFontRow& row : kKnowledgeReaderFontRows) {
        if (raw == QLatin1String(row.raw))
            return row.choice;
    }
    return std::nullopt;
}

std::optional<QString> knowledgeReaderFontFamily(KnowledgeReaderFontChoice choice)
{
    const KnowledgeReaderFontRow& row = knowledgeReaderFontRow(choice);
    if (!row.family)
        return std::nullopt;
    return QString::fromLatin1(row.family);
}

QFont knowledgeReaderFont(KnowledgeReaderFontChoice choice, bool bold, qreal pointSize)
{
    const KnowledgeReaderFontRow& row = knowledgeReaderFontRow(choice);
    QFont font = row.hint == QFont::Monospace ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                              : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (row.family) {
        font.setFamilies({QString::fromLatin1(row.family)});
        font.setStyleHint(row.hint);
    }
    font.setPointSizeF(pointSize > 0 ? pointSize : 1);
    font.setBold(bold);
    return font;
}

std::optional<KnowledgeReaderLineSpacing> knowledgeReaderLineSpacingFromRaw(const QString& raw)
{
    if (raw == QLatin1String("compact"))
        return KnowledgeReaderLineSpacing::compact;
    if (raw == QLatin1String("standard"))
        return KnowledgeReaderLineSpacing::standard;
    if (raw == QLatin1String("relaxed"))
        return KnowledgeReaderLineSpacing::relaxed;
    return std::nullopt;
}

qreal knowledgeReaderExtraLineSpacing(KnowledgeReaderLineSpacing spacing)
{
    switch (spacing) {
    case KnowledgeReaderLineSpacing::compact:
        return 0;
    case KnowledgeReaderLineSpacing::standard:
        return 8;
    case KnowledgeReaderLineSpacing::relaxed:
        return 18;
    }
    return 8;
}

QString knowledgeReaderFontDisplayName(KnowledgeReaderFontChoice choice)
{
    const KnowledgeReaderFontRow& row = knowledgeReaderFontRow(choice);
    return row.family ? QString::fromLatin1(row.family) : QStringLiteral("System (SF)");
}

QList<KnowledgeReaderFontChoice> knowledgeReaderFontChoices()
{
    QList<KnowledgeReaderFontChoice> choices;
    for (const KnowledgeReaderFontRow& row : kKnowledgeReaderFontRows)
        choices.append(row.choice);
    return choices;
}

QString knowledgeReaderFontRawValue(KnowledgeReaderFontChoice choice)
{
    return QString::fromLatin1(knowledgeReaderFontRow(choice).raw);
}
