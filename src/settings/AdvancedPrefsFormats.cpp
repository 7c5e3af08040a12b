#include "settings/AdvancedPrefsFormats.h"

#include "text/RelativeDatePhrase.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLocale>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

// 2^63 as a double: the first value beyond qint64.
constexpr double kAdvancedInt64Bound = 9223372036854775808.0;

std::optional<qint64> advancedSignedDecimal(const QString& piece)
{
    if (piece.isEmpty())
        return std::nullopt;
    int start = 0;
    if (piece.at(0) == u'+' || piece.at(0) == u'-')
        start = 1;
    if (start == piece.size())
        return std::nullopt;
    for (int i = start; i < piece.size(); ++i)
        if (piece.at(i) < u'0' || piece.at(i) > u'9')
            return std::nullopt;
    bool ok = false;
    // toLongLong accepts a leading "+" or "-" and refuses anything beyond 64 bits.
    const qint64 value = piece.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// ISO 8601 internet date-time: date with dashes, "T", time with colons, a zone ("Z" or with
// a colon); the fraction only when `fractional`.
std::optional<QDateTime> parseInternetDateTime(const QString& text, bool fractional)
{
    static const QRegularExpression withFraction(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d+(Z|[+-]\\d{2}:\\d{2})$"));
    static const QRegularExpression plain(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!(fractional ? withFraction : plain).match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace

std::optional<qint64> advancedJSONInt(const std::optional<QJsonValue>& value)
{
    if (!value || !value->isDouble())
        return std::nullopt;
    const double number = value->toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    const double truncated = std::trunc(number);
    if (truncated >= kAdvancedInt64Bound || truncated < -kAdvancedInt64Bound)
        return std::nullopt;
    // Whole numbers keep every digit (Qt holds them as 64-bit integers).
    if (truncated == number)
        return value->toInteger(static_cast<qint64>(truncated));
    return static_cast<qint64>(truncated);
}

std::optional<double> advancedJSONDouble(const std::optional<QJsonValue>& value)
{
    if (!value || !value->isDouble())
        return std::nullopt;
    return value->toDouble();
}

bool sectionBool(const QJsonObject& section, const QString& key, bool fallback)
{
    const QJsonValue value = section.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    return fallback;
}

std::optional<QTime> parseTimeOfDay(const QString& text)
{
    // One split at the first ":", empty pieces dropped.
    const int colon = text.indexOf(u':');
    QStringList pieces;
    if (colon < 0) {
        pieces.append(text);
    } else {
        pieces.append(text.left(colon));
        pieces.append(text.mid(colon + 1));
    }
    pieces.removeAll(QString());
    if (pieces.size() != 2)
        return std::nullopt;
    const std::optional<qint64> hour = advancedSignedDecimal(pieces.at(0));
    const std::optional<qint64> minute = advancedSignedDecimal(pieces.at(1));
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59)
        return std::nullopt;
    return QTime(int(*hour), int(*minute));
}

QString formatActiveHoursTime(const QTime& time)
{
    const int hour = time.isValid() ? time.hour() : 0;
    const int minute = time.isValid() ? time.minute() : 0;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", hour, minute);
    return QString::fromLatin1(buffer);
}

CapabilitySourceRow makeCapabilitySourceRow(const QString& source, const QJsonObject& metrics)
{
    CapabilitySourceRow row;
    row.source = source;
    const QJsonValue label = metrics.value(QStringLiteral("label"));
    row.label = label.isString() ? label.toString() : source;
    const qint64 signalCount = advancedJSONInt(metrics.value(QStringLiteral("signals"))).value_or(0);
    const qint64 successes = advancedJSONInt(metrics.value(QStringLiteral("successes"))).value_or(0);
    const QString dash = QString::fromUtf8("\u2014");
    if (signalCount <= 0) {
        row.rateText = dash;
        return row;
    }
    const double rate = advancedJSONDouble(metrics.value(QStringLiteral("success_rate")))
                            .value_or(double(successes) / double(signalCount));
    const double percent = std::round(rate * 100.0);
    // A rate whose percentage is not a finite 64-bit number reads as no rate.
    if (!std::isfinite(percent) || percent >= kAdvancedInt64Bound || percent < -kAdvancedInt64Bound) {
        row.rateText = dash;
        return row;
    }
    row.rateText = QStringLiteral("%1% (%2/%3)")
                       .arg(QString::number(static_cast<qint64>(percent)), QString::number(successes),
                            QString::number(signalCount));
    return row;
}

QList<CapabilitySourceRow> capabilitySourceRows(const QJsonValue& bySource)
{
    if (!bySource.isObject())
        return {};
    const QJsonObject sources = bySource.toObject();
    for (auto it = sources.begin(); it != sources.end(); ++it)
        if (!it.value().isObject())
            return {};
    static const QStringList priority{QStringLiteral("kanban"), QStringLiteral("task_plan"), QStringLiteral("research")};
    QList<CapabilitySourceRow> rows;
    for (const QString& key : priority)
        if (sources.contains(key))
            rows.append(makeCapabilitySourceRow(key, sources.value(key).toObject()));
    QStringList others;
    for (auto it = sources.begin(); it != sources.end(); ++it)
        if (!priority.contains(it.key()))
            others.append(it.key());
    // Plain code-point order, no locale.
    std::sort(others.begin(), others.end(), [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    for (const QString& key : others)
        rows.append(makeCapabilitySourceRow(key, sources.value(key).toObject()));
    return rows;
}

WebhookSourceRow webhookSourceRow(const QJsonObject& source)
{
    const QJsonValue name = source.value(QStringLiteral("source"));
    const QJsonValue created = source.value(QStringLiteral("created_at"));
    const QJsonValue capability = source.value(QStringLiteral("capability"));
    return WebhookSourceRow{name.isString() ? name.toString() : QString(),
                            created.isString() ? created.toString() : QString(),
                            capability.isString() ? capability.toString() : QStringLiteral("full_turn")};
}

QString reflectionRunMessage(const QJsonObject& reply)
{
    const QJsonValue skipped = reply.value(QStringLiteral("skipped"));
    if (skipped.isString())
        return QStringLiteral("Skipped: ") + skipped.toString();
    const QJsonValue error = reply.value(QStringLiteral("error"));
    if (error.isString())
        return QStringLiteral("Error: ") + error.toString();
    QString text = QStringLiteral("Wrote insights block");
    if (reply.value(QStringLiteral("has_utility_text")).toBool(false))
        text += QStringLiteral(" with utility-model summary");
    const QJsonValue loopsValue = reply.value(QStringLiteral("open_loops"));
    qint64 loops = 0;
    if (loopsValue.isDouble() && std::trunc(loopsValue.toDouble()) == loopsValue.toDouble())
        loops = advancedJSONInt(loopsValue).value_or(0);
    text += QStringLiteral(". Opened ") + QString::number(loops) + QStringLiteral(" follow-up loop");
    if (loops != 1)
        text += u's';
    text += u'.';
    return text;
}

QString skillsLifecycleMessage(const QJsonObject& reply)
{
    const QJsonValue countsValue = reply.value(QStringLiteral("last_counts"));
    const QJsonObject counts = countsValue.isObject() ? countsValue.toObject() : QJsonObject();
    const auto integer = [&counts](const char* key) -> qint64 {
        const QJsonValue value = counts.value(QLatin1String(key));
        if (!value.isDouble() || std::trunc(value.toDouble()) != value.toDouble())
            return 0;
        return advancedJSONInt(value).value_or(0);
    };
    const qint64 rejected = integer("pending_rejected");
    const qint64 updated = integer("scheduled_prompts_updated");
    if (rejected < 1 && updated < 1)
        return {};
    return QStringLiteral("Last lifecycle run: pending proposals auto-rejected %1, scheduled prompts updated %2.")
        .arg(QString::number(rejected), QString::number(updated));
}

const QList<QPair<QString, QString>>& utilityModelCandidates()
{
    static const QList<QPair<QString, QString>> candidates{
        {QStringLiteral("mlx-community/gemma-4-E2B-it-qat-8bit"), QString::fromUtf8("Gemma 4 E2B QAT (8-bit) \u2014 Recommended")},
        {QStringLiteral("mlx-community/Qwen3.5-2B-4bit"), QStringLiteral("Qwen 3.5 2B (4-bit)")},
        {QStringLiteral("mlx-community/Qwen2.5-VL-3B-Instruct-4bit"), QStringLiteral("Qwen 2.5 VL 3B (4-bit)")},
        {QStringLiteral("mlx-community/SmolVLM2-2.2B-Instruct-mlx"), QStringLiteral("SmolVLM2 2.2B (mlx)")},
    };
    return candidates;
}

const QList<QPair<QString, QString>>& playwrightBrowserChoices()
{
    static const QList<QPair<QString, QString>> choices{
        {QStringLiteral("chromium"), QStringLiteral("Bundled Chromium")},
        {QStringLiteral("chrome"), QStringLiteral("Chrome")},
        {QStringLiteral("msedge"), QStringLiteral("Microsoft Edge")},
        {QStringLiteral("brave"), QStringLiteral("Brave")},
    };
    return choices;
}

QString utilitySelectionFor(const QString& repository)
{
    for (const auto& candidate : utilityModelCandidates())
        if (candidate.first == repository)
            return repository;
    return QString::fromLatin1(kCustomUtilityModelTag);
}

QString lastBackgroundTrainingText(const QString& stored, const QDateTime& now)
{
    const QString trimmed = stored.trimmed();
    if (trimmed.isEmpty())
        return QObject::tr("Last background training: Never");
    std::optional<QDateTime> date = parseInternetDateTime(trimmed, true);
    if (!date)
        date = parseInternetDateTime(trimmed, false);
    if (date) {
        const QString phrase = relativeDatePhrase(now.secsTo(*date));
        if (!phrase.isEmpty())
            return QObject::tr("Last background training: %1").arg(phrase);
    }
    return QObject::tr("Last background training: %1").arg(trimmed);
}

QString screenCaptureAccessText(ScreenCaptureRoute route)
{
    switch (route) {
    case ScreenCaptureRoute::portal:
        return QObject::tr("Screen capture: the desktop may ask you to allow each capture.");
    case ScreenCaptureRoute::none:
        return QObject::tr("Screen capture: unavailable (this desktop offers apps no screen capture).");
    case ScreenCaptureRoute::x11:
        break;
    }
    return QObject::tr("Screen capture: allowed (this desktop needs no screen-recording permission).");
}
