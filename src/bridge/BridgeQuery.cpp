#include "bridge/BridgeQuery.h"

#include <QStringDecoder>

#include <cctype>

#include <algorithm>
#include <limits>

namespace BridgeQuery {

QList<QPair<QString, QString>> pairs(const QString& query)
{
    QList<QPair<QString, QString>> result;
    const QStringList pieces = query.split(u'&', Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals <= 0 || equals == piece.size() - 1)
            continue;
        result.append({piece.left(equals), piece.mid(equals + 1)});
    }
    return result;
}

QString percentDecodedOrRaw(const QString& value)
{
    if (!value.contains(u'%'))
        return value;
    const QByteArray raw = value.toUtf8();
    QByteArray decoded;
    decoded.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            decoded += raw[i];
            continue;
        }
        if (i + 2 >= raw.size() || !std::isxdigit(static_cast<unsigned char>(raw[i + 1]))
            || !std::isxdigit(static_cast<unsigned char>(raw[i + 2])))
            return value;
        decoded += char(QByteArray::fromHex(raw.mid(i + 1, 2)).at(0));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(decoded);
    return decoder.hasError() ? value : text;
}

std::optional<qint64> decimal(const QString& value)
{
    if (value.isEmpty())
        return std::nullopt;
    qsizetype index = (value[0] == u'+' || value[0] == u'-') ? 1 : 0;
    if (index == value.size())
        return std::nullopt;
    const bool negative = value[0] == u'-';
    qint64 number = 0;
    for (; index < value.size(); ++index) {
        const QChar c = value[index];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        if (number > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        number = number * 10 + digit;
    }
    return negative ? -number : number;
}

int hours(const QString& query)
{
    for (const auto& [name, value] : pairs(query)) {
        if (name != QLatin1String("hours"))
            continue;
        const std::optional<qint64> number = decimal(value);
        if (number && *number >= 1 && *number <= 168)
            return int(*number);
    }
    return 48;
}

ReminderListQuery reminderList(const QString& query)
{
    ReminderListQuery result;
    for (const auto& [name, value] : pairs(query)) {
        if (name == QLatin1String("due_within_hours")) {
            const std::optional<qint64> number = decimal(value);
            if (number && *number > 0)
                result.dueWithinHours = int(std::min<qint64>(*number, std::numeric_limits<int>::max()));
        } else if (name == QLatin1String("incomplete") && value == QLatin1String("0")) {
            result.incompleteOnly = false;
        }
    }
    return result;
}

ContactSearchQuery contactSearch(const QString& query)
{
    ContactSearchQuery result;
    for (const auto& [name, value] : pairs(query)) {
        if (name == QLatin1String("q")) {
            result.q = percentDecodedOrRaw(value);
        } else if (name == QLatin1String("limit")) {
            if (const std::optional<qint64> number = decimal(value))
                result.limit = int(std::clamp<qint64>(*number, 1, 20));
        }
    }
    return result;
}

ContactHandleQuery contactHandle(const QString& query)
{
    ContactHandleQuery result;
    for (const auto& [name, value] : pairs(query)) {
        if (name == QLatin1String("id"))
            result.id = percentDecodedOrRaw(value);
        else if (name == QLatin1String("channel"))
            result.channel = percentDecodedOrRaw(value).toLower();
    }
    return result;
}

MessagesPollQuery messagesPoll(const QString& query)
{
    MessagesPollQuery result;
    for (const auto& [name, rawValue] : pairs(query)) {
        const QString value = percentDecodedOrRaw(rawValue);
        if (name == QLatin1String("after_rowid")) {
            if (const std::optional<qint64> number = decimal(value))
                result.afterRowID = *number;
        } else if (name == QLatin1String("limit")) {
            if (const std::optional<qint64> number = decimal(value))
                result.limit = *number;
        } else if (name == QLatin1String("self_handles")) {
            QStringList handles;
            for (const QString& piece : value.split(u',', Qt::SkipEmptyParts)) {
                // White space but not line breaks is trimmed.
                qsizetype start = 0;
                qsizetype end = piece.size();
                auto blank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r'; };
                while (start < end && blank(piece[start]))
                    ++start;
                while (end > start && blank(piece[end - 1]))
                    --end;
                handles.append(piece.mid(start, end - start));
            }
            result.selfHandles = handles;
        }
    }
    return result;
}

} // namespace BridgeQuery
