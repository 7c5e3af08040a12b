#include "knowledge/KnowledgeReaderTypography.h"

#include <QFontDatabase>
#include <QObject>

namespace {

struct KnowledgeReaderFontRow
{
    KnowledgeReaderFontChoice choice;
    const char* raw;
    const char* family;
    // The Debian family this choice is drawn with: the named family is not shipped here.
    const char* installedFamily;
    KnowledgeReaderFontCategory category;
};

constexpr KnowledgeReaderFontRow kKnowledgeReaderFontRows[] = {
    {KnowledgeReaderFontChoice::system, "system", nullptr, nullptr, KnowledgeReaderFontCategory::system},
    {KnowledgeReaderFontChoice::newYork, "newYork", "New York", "DejaVu Serif", KnowledgeReaderFontCategory::serif},
    {KnowledgeReaderFontChoice::iowanOldStyle, "iowanOldStyle", "Iowan Old Style", "TeX Gyre Bonum", KnowledgeReaderFontCategory::serif},
    {KnowledgeReaderFontChoice::charter, "charter", "Charter", "Charis SIL", KnowledgeReaderFontCategory::serif},
    {KnowledgeReaderFontChoice::georgia, "georgia", "Georgia", "TeX Gyre Schola", KnowledgeReaderFontCategory::serif},
    {KnowledgeReaderFontChoice::palatino, "palatino", "Palatino", "TeX Gyre Pagella", KnowledgeReaderFontCategory::serif},
    {KnowledgeReaderFontChoice::baskerville, "baskerville", "Baskerville", "EB Garamond", KnowledgeReaderFontCategory::serif},
    {KnowledgeReaderFontChoice::timesNewRoman, "timesNewRoman", "Times New Roman", "Liberation Serif", KnowledgeReaderFontCategory::serif},
    {KnowledgeReaderFontChoice::helveticaNeue, "helveticaNeue", "Helvetica Neue", "TeX Gyre Heros", KnowledgeReaderFontCategory::sans},
    {KnowledgeReaderFontChoice::avenirNext, "avenirNext", "Avenir Next", "TeX Gyre Adventor", KnowledgeReaderFontCategory::sans},
    {KnowledgeReaderFontChoice::optima, "optima", "Optima", "Liberation Sans", KnowledgeReaderFontCategory::sans},
    {KnowledgeReaderFontChoice::menlo, "menlo", "Menlo", "DejaVu Sans Mono", KnowledgeReaderFontCategory::mono},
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
    const qreal size = pointSize > 0 ? pointSize : 1;
    if (row.installedFamily) {
        const QString family = QString::fromLatin1(row.installedFamily);
        if (QFontDatabase::hasFamily(family)) {
            QFont font(family);
            font.setPointSizeF(size);
            font.setWeight(bold ? QFont::Bold : QFont::Normal);
            font.setStyleHint(row.category == KnowledgeReaderFontCategory::mono ? QFont::Monospace : QFont::AnyStyle);
            return font;
        }
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(size);
    font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    return font;
}

QString knowledgeReaderInstalledFamily(KnowledgeReaderFontChoice choice)
{
    const KnowledgeReaderFontRow& row = knowledgeReaderFontRow(choice);
    if (!row.installedFamily)
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return QString::fromLatin1(row.installedFamily);
}

KnowledgeReaderFontCategory knowledgeReaderFontCategory(KnowledgeReaderFontChoice choice)
{
    return knowledgeReaderFontRow(choice).category;
}

QString knowledgeReaderFontCategoryTitle(KnowledgeReaderFontCategory category)
{
    switch (category) {
    case KnowledgeReaderFontCategory::system:
        return QStringLiteral("System");
    case KnowledgeReaderFontCategory::serif:
        return QStringLiteral("Serif");
    case KnowledgeReaderFontCategory::sans:
        return QStringLiteral("Sans-serif");
    case KnowledgeReaderFontCategory::mono:
        break;
    }
    return QStringLiteral("Monospaced");
}

KnowledgeReaderFontChoice knowledgeReaderStoredFontChoice(const QString& stored)
{
    if (const std::optional<KnowledgeReaderFontChoice> choice = knowledgeReaderFontChoiceFromRaw(stored))
        return *choice;
    if (stored == QLatin1String("serif"))
        return KnowledgeReaderFontChoice::newYork;
    return KnowledgeReaderFontChoice::system;
}

KnowledgeReaderLineSpacing knowledgeReaderStoredLineSpacing(const QString& stored)
{
    return knowledgeReaderLineSpacingFromRaw(stored).value_or(KnowledgeReaderLineSpacing::standard);
}

QString knowledgeReaderLineSpacingRawValue(KnowledgeReaderLineSpacing spacing)
{
    switch (spacing) {
    case KnowledgeReaderLineSpacing::compact:
        return QStringLiteral("compact");
    case KnowledgeReaderLineSpacing::standard:
        return QStringLiteral("standard");
    case KnowledgeReaderLineSpacing::relaxed:
        break;
    }
    return QStringLiteral("relaxed");
}

QString knowledgeReaderLineSpacingLabel(KnowledgeReaderLineSpacing spacing)
{
    switch (spacing) {
    case KnowledgeReaderLineSpacing::compact:
        return QObject::tr("Compact");
    case KnowledgeReaderLineSpacing::standard:
        return QObject::tr("Standard");
    case KnowledgeReaderLineSpacing::relaxed:
        break;
    }
    return QObject::tr("Relaxed");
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
