#include "knowledge/KnowledgeShownName.h"

namespace {

bool isDirectionFormatting(char16_t unit)
{
    // Embeddings and overrides (LRE, RLE, PDF, LRO, RLO) and isolates (LRI, RLI, FSI, PDI);
    // the marks (LRM, RLM) only steer the characters around them and stay.
    return (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
}

} // namespace

QString knowledgeShownName(const QString& name)
{
    QString shown;
    shown.reserve(name.size());
    for (const QChar character : name) {
        const char16_t unit = character.unicode();
        if (isDirectionFormatting(unit))
            continue;
        const QChar::Category category = character.category();
        const bool breaksLine = category == QChar::Other_Control || category == QChar::Separator_Line
                                || category == QChar::Separator_Paragraph;
        shown.append(breaksLine ? QChar(u' ') : character);
    }
    return shown;
}
