#include "window/SidebarStreamLine.h"

#include "text/GraphemeText.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

bool sidebarStreamTrimmable(QChar c)
{
    return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r');
}

// White space other than line breaks goes from both ends.
QString sidebarStreamTrimmed(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && sidebarStreamTrimmable(line.at(begin)))
        ++begin;
    while (end > begin && sidebarStreamTrimmable(line.at(end - 1)))
        --end;
    return line.mid(begin, end - begin);
}

} // namespace

SidebarStreamLine SidebarStreamLine::classify(const QString& line)
{
    SidebarStreamLine result;
    const QString trimmed = sidebarStreamTrimmed(line);
    static const QString dataPrefix = QStringLiteral("data: ");
    if (trimmed.startsWith(dataPrefix)) {
        const QString payload = trimmed.mid(dataPrefix.size());
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &error);
        const QJsonValue type = document.object().value(QStringLiteral("type"));
        if (error.error == QJsonParseError::NoError && document.isObject() && type.isString()) {
            result.kind = Kind::event;
            result.event = document.object();
            result.type = type.toString();
            return result;
        }
        result.kind = Kind::unparseable;
        result.logPreview = GraphemeText::left(payload, previewLength);
        return result;
    }
    // "data: " with nothing after it loses its space to the trim: an empty event, dropped silently.
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(':')) || trimmed == QLatin1String("data:"))
        return result;
    result.kind = Kind::ignored;
    result.logPreview = GraphemeText::left(trimmed, previewLength);
    return result;
}
