#include "chat/engine/ChatEventPayload.h"

#include <QJsonValue>

namespace {
bool isLoopbackHost(const QString& host)
{
    const QString lower = host.toLower();
    return lower == QLatin1String("localhost") || lower == QLatin1String("127.0.0.1");
}

bool isASCIIAlphanumeric(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}
} // namespace

const QSet<QString>& crossThreadEventTypes()
{
    static const QSet<QString> types{QStringLiteral("display_window")};
    return types;
}

QSet<QString>& loggedUnknownEventTypes()
{
    static QSet<QString> types;
    return types;
}

bool noteUnknownEventType(const QString& type)
{
    QSet<QString>& types = loggedUnknownEventTypes();
    const qsizetype before = types.size();
    types.insert(type);
    return types.size() != before;
}

std::optional<QUrl> safeInlineImageURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || text.isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty())
        return std::nullopt;
    if (scheme == QLatin1String("data"))
        return url;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.host().isEmpty() || !isLoopbackHost(url.host()))
            return std::nullopt;
        return url;
    }
    return std::nullopt;
}

bool isValidResourceID(const QString& text)
{
    // The verdict is on the trimmed text; callers keep their own copy of the id.
    const QString id = text.trimmed();
    if (id.isEmpty() || id.size() > 128 || !isASCIIAlphanumeric(id.front()))
        return false;
    for (qsizetype i = 1; i < id.size(); ++i) {
        const QChar c = id.at(i);
        if (!isASCIIAlphanumeric(c) && c != u'.' && c != u'_' && c != u'-' && c != u':')
            return false;
    }
    return true;
}

std::optional<QString> displayRequestThreadID(const QJsonObject& payload, const QString& currentThreadID)
{
    const QJsonValue value = payload.value(QStringLiteral("thread_id"));
    QString threadID = value.isString() ? value.toString().trimmed() : QString();
    if (threadID.isEmpty())
        threadID = currentThreadID.trimmed();
    if (!isValidResourceID(threadID))
        return std::nullopt;
    return threadID;
}
