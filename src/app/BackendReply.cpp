#include "app/BackendReply.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

std::optional<QJsonValue> BackendReply::json() const
{
    if (!data)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isObject())
        return QJsonValue(document.object());
    if (document.isArray())
        return QJsonValue(document.array());
    return std::nullopt;
}

QJsonObject BackendReply::jsonObject() const
{
    const std::optional<QJsonValue> value = json();
    return value && value->isObject() ? value->toObject() : QJsonObject();
}

std::optional<QString> BackendReply::message() const
{
    const QJsonValue value = jsonObject().value(QStringLiteral("message"));
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

std::optional<int> BackendReply::retryAfterSeconds() const
{
    if (retryAfter) {
        const QByteArray text = retryAfter->trimmed();
        bool ok = false;
        const int seconds = text.toInt(&ok);
        if (ok && seconds >= 0)
            return seconds;
        // The other form the header allows: an HTTP date.
        const QDateTime when = QDateTime::fromString(QString::fromLatin1(text), Qt::RFC2822Date);
        if (when.isValid())
            return int(qMax<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(when)));
    }
    const QJsonValue body = jsonObject().value(QStringLiteral("retry_after"));
    if (body.isDouble() && std::isfinite(body.toDouble()) && body.toDouble() >= 0)
        return int(std::ceil(body.toDouble()));
    return std::nullopt;
}

QString backendUnavailableText()
{
    return QStringLiteral("Backend unavailable.");
}

QString backendNotReadyText()
{
    return QStringLiteral("Backend not ready. Try again in a moment.");
}

QString backendFailureText(const BackendReply& reply)
{
    if (!reply.sent)
        return backendNotReadyText();
    if (reply.timedOut)
        return QStringLiteral("Request timed out — try again.");
    if (!reply.status)
        return backendUnavailableText();
    const int status = *reply.status;
    if (status == 401 || status == 403)
        return QStringLiteral("HTTP %1: auth failed — token mismatch with kavo_backend.").arg(status);
    if (status == 429) {
        if (const std::optional<int> seconds = reply.retryAfterSeconds(); seconds && *seconds > 0)
            return QStringLiteral("Rate limited — try again in %1 s.").arg(*seconds);
        return QStringLiteral("Rate limited — wait a minute and try again.");
    }
    const QJsonObject body = reply.jsonObject();
    for (const char* key : {"error", "message", "detail"}) {
        const QString text = body.value(QLatin1String(key)).toString().trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QStringLiteral("Request failed (%1)").arg(status);
}

QString backendFailureText(const BackendReply& reply, const BackendFailureTexts& own)
{
    std::optional<QString> text;
    if (!reply.sent)
        text = own.notSent;
    else if (reply.timedOut)
        text = own.timedOut;
    else if (!reply.status)
        text = own.noReply;
    return text.value_or(backendFailureText(reply));
}
