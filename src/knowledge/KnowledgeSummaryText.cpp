#include "knowledge/KnowledgeSummaryText.h"

#include <QStringList>

bool isSummaryNotFoundText(const QString& text)
{
    const QString trimmed = text.trimmed();
    for (const char* prefix : {"No document matching", "No studied notes for source", "No library matching",
                               "Library '", "library is required", "Available documents:"}) {
        if (trimmed.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

QString summaryTextWithoutHeader(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    const QString& first = lines.constFirst();
    const bool header = first.startsWith(QLatin1Char('['))
        && (first.contains(QLatin1String("] studied notes chars")) || first.contains(QLatin1String("] chars ")));
    if (!header)
        return text;
    lines.removeFirst();
    while (!lines.isEmpty() && lines.constFirst().trimmed().isEmpty())
        lines.removeFirst();
    return lines.join(QLatin1Char('\n'));
}
