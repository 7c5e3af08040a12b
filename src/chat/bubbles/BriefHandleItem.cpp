#include "chat/bubbles/BriefHandleItem.h"

#include "text/GraphemeText.h"

#include <QStringList>

#include <array>

namespace {

qsizetype skipBlanks(const QString& text, qsizetype from)
{
    while (from < text.size() && (text.at(from) == u' ' || text.at(from) == u'\t'))
        ++from;
    return from;
}

} // namespace

QList<BriefHandleItem> parseBriefItems(const QString& text, const QString& heading)
{
    QList<BriefHandleItem> items;
    const qsizetype at = heading.isEmpty() ? -1 : text.indexOf(heading);
    if (at < 0)
        return items;
    const QStringList lines = text.mid(at + heading.size()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& raw : lines) {
        const QString line = GraphemeText::trimmedSpaces(raw);
        if (line.startsWith(QLatin1String("**")))
            break;
        if (!line.startsWith(QLatin1String("- **")))
            continue;
        const QString rest = line.mid(4);
        const qsizetype close = rest.indexOf(QLatin1String("**"));
        if (close < 0)
            continue;
        QString label = GraphemeText::trimmedSpaces(rest.left(close));
        if (label.endsWith(u':'))
            label.chop(1);
        if (label.isEmpty())
            continue;
        const QString body = rest.mid(close + 2).trimmed();
        if (body.isEmpty())
            continue;
        items.append(BriefHandleItem{static_cast<int>(items.size()), label, body});
    }
    return items;
}

QString stripVerificationMarker(const QString& text)
{
    static const std::array<QLatin1String, 3> markers{
        QLatin1String("[verified]"), QLatin1String("[correction]"), QLatin1String("[unverified]")};
    const qsizetype start = skipBlanks(text, 0);
    const QStringView rest = QStringView(text).mid(start);
    for (const QLatin1String marker : markers) {
        if (rest.startsWith(marker, Qt::CaseInsensitive))
            return text.mid(skipBlanks(text, start + marker.size()));
    }
    return text;
}
