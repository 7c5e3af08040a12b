#include "trust/DoctorReport.h"

#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace {

// A list member whose every element is a string; empty otherwise.
QStringList doctorStringList(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return {};
        list.append(element.toString());
    }
    return list;
}

qint64 doctorInteger(const QJsonObject& object, const QString& key)
{
    std::optional<qint64> value;
    if (!readOptionalInt64Member(object, key, value))
        return 0;
    return value.value_or(0);
}

bool doctorBool(const QJsonObject& object, const QString& key, bool fallback = false)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

double doctorNumber(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : 0.0;
}

// Rounded half away from zero; "—" when it is no ordinary number.
QString doctorRounded(double value)
{
    const double rounded = std::round(value);
    if (!std::isfinite(rounded) || std::fabs(rounded) > 9.0e15)
        return QStringLiteral("\u2014");
    return QString::number(qint64(rounded));
}

QString doctorValueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::fabs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Undefined: break;
    }
    return {};
}

QString doctorHomeRelative(const QString& path, const QString& homePath)
{
    if (homePath.isEmpty() || homePath == QLatin1String("/"))
        return path;
    if (path == homePath)
        return QStringLiteral("~");
    if (path.startsWith(homePath + QLatin1Char('/')))
        return QStringLiteral("~/") + path.mid(homePath.size() + 1);
    return path;
}

} // namespace

QString DiagnosticCheck::capitalizedWords(const QString& text)
{
    QString result;
    result.reserve(text.size());
    bool atWordStart = true;
    for (const QChar c : text) {
        if (c.isSpace()) {
            result.append(c);
            atWordStart = true;
        } else if (atWordStart) {
            result.append(c.toUpper());
            atWordStart = false;
        } else {
            result.append(c.toLower());
        }
    }
    return result;
}

DiagnosticCheck DiagnosticCheck::fromJson(const QJsonObject& check)
{
    DiagnosticCheck out;
    const QJsonValue name = check.value(QStringLiteral("name"));
    out.name = name.isString() ? name.toString() : QStringLiteral("unknown");
    out.passed = doctorBool(check, QStringLiteral("ok"));
    const QJsonObject detail = check.value(QStringLiteral("detail")).toObject();
    const QJsonValue error = detail.value(QStringLiteral("error"));
    if (error.isString()) {
        out.detailText = error.toString();
        return out;
    }
    // A reply status outside 2xx is a failure whatever the check's own flag says.
    const QJsonValue status = detail.value(QStringLiteral("status"));
    if (status.isDouble() && (status.toInt() < 200 || status.toInt() > 299))
        out.passed = false;
    QStringList pieces;
    for (auto it = detail.constBegin(); it != detail.constEnd(); ++it)
        pieces.append(it.key() + QStringLiteral(": ") + doctorValueText(it.value()));
    out.detailText = pieces.join(QStringLiteral(", "));
    return out;
}

QString DoctorReport::knowledgeSummary(const QJsonValue& surface)
{
    if (!surface.isObject())
        return {};
    const QJsonObject object = surface.toObject();
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isString() && !error.toString().isEmpty())
        return QStringLiteral("Knowledge: error \u2014 ") + error.toString();
    const qint64 count = doctorInteger(object, QStringLiteral("corpus_count"));
    QStringList pieces{QStringLiteral("Knowledge: %1 %2").arg(count).arg(count == 1 ? QStringLiteral("library")
                                                                                     : QStringLiteral("libraries"))};
    const QStringList running = doctorStringList(object, QStringLiteral("running_corpora"));
    const QStringList failed = doctorStringList(object, QStringLiteral("failed_corpora"));
    const QStringList stale = doctorStringList(object, QStringLiteral("stale_corpora"));
    if (!running.isEmpty())
        pieces << QStringLiteral("%1 running").arg(running.size());
    if (!failed.isEmpty())
        pieces << QStringLiteral("%1 failed").arg(failed.size());
    if (!stale.isEmpty())
        pieces << QStringLiteral("%1 stale").arg(stale.size());
    return pieces.join(QStringLiteral(" \u00b7 "));
}

QPair<QString, std::optional<bool>> DoctorReport::downloadsSummary(const QJsonValue& surface, const QString& homePath)
{
    if (!surface.isObject())
        return {QString(), std::nullopt};
    const QJsonObject object = surface.toObject();
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isString() && !error.toString().isEmpty())
        return {QStringLiteral("Downloads: error \u2014 ") + error.toString(), false};
    const QJsonValue readyValue = object.value(QStringLiteral("ready"));
    const bool ready = readyValue.isBool() ? readyValue.toBool() : doctorBool(object, QStringLiteral("basic_ready"));
    const QJsonValue dirValue = object.value(QStringLiteral("downloads_dir"));
    const QString dir = dirValue.isString() ? dirValue.toString().trimmed() : QString();
    const bool isOverride = doctorBool(object, QStringLiteral("is_override"));
    const bool overrideValid = doctorBool(object, QStringLiteral("override_valid"), true);
    QString folder;
    if (!dir.isEmpty()) {
        folder = doctorHomeRelative(dir, homePath);
        if (isOverride)
            folder += overrideValid ? QStringLiteral(" (custom \u2014 from You)") : QStringLiteral(" (custom \u2014 invalid)");
    } else if (isOverride) {
        folder = overrideValid ? QStringLiteral("custom folder (from You)") : QStringLiteral("custom folder (invalid)");
    } else {
        folder = QStringLiteral("~/Downloads");
    }
    QStringList lines;
    lines << QStringLiteral("Downloads folder: ") + folder + QStringLiteral(" \u2014 ")
            + (ready ? QStringLiteral("Ready") : QStringLiteral("Needs attention"));
    lines << (doctorBool(object, QStringLiteral("ytdlp_found"))
                  ? QStringLiteral("Video download (yt-dlp): Found")
                  : QStringLiteral("Video download (yt-dlp): Missing \u2014 install from Advanced"));
    lines << QStringLiteral("ffmpeg: ")
            + (doctorBool(object, QStringLiteral("ffmpeg_found")) ? QStringLiteral("Found") : QStringLiteral("Missing"));
    const bool installed = doctorBool(object, QStringLiteral("playwright_installed"));
    const bool browsers = doctorBool(object, QStringLiteral("playwright_browsers_ready"));
    const QString playwright = installed && browsers ? QStringLiteral("Playwright ready (also under web automation)")
        : installed ? QStringLiteral("Playwright package found, browsers missing")
                    : QStringLiteral("Playwright missing (also under web automation)");
    const bool capture = doctorBool(object, QStringLiteral("browser_extension_capture_enabled"));
    const bool pinned = doctorBool(object, QStringLiteral("browser_extension_pinned"));
    const QString captureText = capture && pinned ? QStringLiteral("browser capture enabled & pinned")
        : capture ? QStringLiteral("browser capture enabled (extension not pinned)")
        : pinned  ? QStringLiteral("extension pinned (capture disabled)")
                  : QStringLiteral("browser capture not set");
    lines << QStringLiteral("Also: ") + playwright + QStringLiteral(" \u00b7 ") + captureText;
    QStringList hints;
    for (const QString& hint : doctorStringList(object, QStringLiteral("fix_hints"))) {
        if (!hint.trimmed().isEmpty())
            hints << hint.trimmed();
    }
    if (!hints.isEmpty())
        lines << QStringLiteral("Fix: ") + hints.join(QStringLiteral(" \u00b7 "));
    return {lines.join(QLatin1Char('\n')), ready};
}

QString DoctorReport::groundingSummaryText(const QJsonValue& surface)
{
    if (!surface.isObject())
        return {};
    const QJsonObject object = surface.toObject();
    if (object.contains(QStringLiteral("error"))) {
        const QJsonValue error = object.value(QStringLiteral("error"));
        return error.isString() ? QStringLiteral("Grounding: error \u2014 ") + error.toString() : QString();
    }
    const QJsonValue modeValue = object.value(QStringLiteral("mode"));
    QString mode = QStringLiteral("Mode: ") + (modeValue.isString() ? modeValue.toString() : QStringLiteral("advisor"));
    if (doctorBool(object, QStringLiteral("allow_public_escalation")))
        mode += QStringLiteral(" (public web allowed)");
    const QJsonObject verdicts = object.value(QStringLiteral("verdicts")).toObject();
    QStringList lines;
    lines << mode;
    lines << QStringLiteral("Dispatched: %1").arg(doctorInteger(object, QStringLiteral("dispatched")));
    lines << QStringLiteral("Verdicts: %1 confirm \u00b7 %2 correct \u00b7 %3 inconclusive")
                 .arg(doctorInteger(verdicts, QStringLiteral("confirm")))
                 .arg(doctorInteger(verdicts, QStringLiteral("correct")))
                 .arg(doctorInteger(verdicts, QStringLiteral("inconclusive")));
    lines << QStringLiteral("Over-verify rate: ") + doctorRounded(doctorNumber(object, QStringLiteral("over_verify_rate")) * 100)
            + QLatin1Char('%');
    lines << QStringLiteral("Avg resolution: ") + doctorRounded(doctorNumber(object, QStringLiteral("avg_resolution_ms")))
            + QStringLiteral("ms");
    lines << QStringLiteral("Backstop slip-through: %1/%2")
                 .arg(doctorInteger(object, QStringLiteral("backstop_slip_through")))
                 .arg(doctorInteger(object, QStringLiteral("backstop_evaluated")));
    return lines.join(QLatin1Char('\n'));
}

std::optional<QMap<QString, SkipReasonHint>> DoctorReport::skipReasonCatalogFrom(const QJsonValue& catalog)
{
    if (!catalog.isObject())
        return std::nullopt;
    QMap<QString, SkipReasonHint> map;
    const QJsonObject object = catalog.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonObject entry = it.value().toObject();
        const QJsonValue title = entry.value(QStringLiteral("title"));
        const QJsonValue hint = entry.value(QStringLiteral("hint"));
        SkipReasonHint value{title.isString() ? title.toString().trimmed() : QString(),
                             hint.isString() ? hint.toString().trimmed() : QString()};
        if (!value.title.isEmpty() || !value.hint.isEmpty())
            map.insert(it.key(), value);
    }
    if (map.isEmpty())
        return std::nullopt;
    return map;
}

DoctorReport DoctorReport::fromJson(const QJsonObject& reply, const QString& homePath)
{
    DoctorReport report;
    report.overallOk = doctorBool(reply, QStringLiteral("ok"));
    report.elapsedMs = doctorInteger(reply, QStringLiteral("elapsed_ms"));
    const QJsonValue checks = reply.value(QStringLiteral("checks"));
    if (checks.isArray()) {
        for (const QJsonValue& check : checks.toArray()) {
            if (!check.isObject()) {
                report.checks.clear();
                break;
            }
            report.checks.append(check.toObject());
        }
    }
    report.warnings = doctorStringList(reply, QStringLiteral("warnings"));
    const QJsonValue posture = reply.value(QStringLiteral("autonomy_posture"));
    if (posture.isObject()) {
        const QJsonObject object = posture.toObject();
        const QJsonValue level = object.value(QStringLiteral("level"));
        report.autonomy = AutonomyPosture{level.isString() ? level.toString() : QStringLiteral("ok"),
                                          doctorStringList(object, QStringLiteral("notes"))};
    }
    report.knowledgeSurfaceSummary = knowledgeSummary(reply.value(QStringLiteral("knowledge_surface")));
    const auto downloads = downloadsSummary(reply.value(QStringLiteral("downloads_surface")), homePath);
    report.downloadsSurfaceSummary = downloads.first;
    report.downloadsSurfaceReady = downloads.second;
    report.groundingSummary = groundingSummaryText(reply.value(QStringLiteral("grounding_surface")));
    report.skipReasonCatalog = skipReasonCatalogFrom(reply.value(QStringLiteral("skip_reason_catalog")));
    return report;
}

QString memoryLayoutSummary(const QJsonObject& layout)
{
    const QStringList shards = doctorStringList(layout, QStringLiteral("shard_slugs"));
    QString shardText = shards.mid(0, 5).join(QStringLiteral(", "));
    if (shards.size() > 5)
        shardText += QStringLiteral(", \u2026");
    QStringList lines;
    lines << QStringLiteral("Sharded hub: ") + (doctorBool(layout, QStringLiteral("sharded")) ? QStringLiteral("yes")
                                                                                              : QStringLiteral("no"));
    lines << QStringLiteral("Shards: %1 (%2)").arg(shards.size()).arg(shardText);
    lines << QStringLiteral("Archives: %1").arg(doctorStringList(layout, QStringLiteral("archive_slugs")).size());
    lines << QStringLiteral("Summaries: %1").arg(doctorStringList(layout, QStringLiteral("summary_slugs")).size());
    lines << QStringLiteral("Mesh-safe files: %1").arg(doctorStringList(layout, QStringLiteral("mesh_safe_slugs")).size());
    lines << QStringLiteral("Insights file: ")
            + (doctorBool(layout, QStringLiteral("insights_exists")) ? QStringLiteral("present") : QStringLiteral("missing"));
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> doctorFailureText(std::optional<int> status, const std::optional<QByteArray>& body,
                                         const std::optional<QString>& transportError, bool cancelled)
{
    if (!status) {
        if (transportError) {
            if (cancelled)
                return QStringLiteral(
                    "Diagnostics request was cancelled while the Settings window updated. Click Run Diagnostics again.");
            return QStringLiteral("Could not connect to the backend: ") + *transportError;
        }
        return QStringLiteral("Could not build request URL (backend URL missing).");
    }
    const QString unexpected = QStringLiteral("Unexpected HTTP %1 from /diagnostics/doctor.").arg(*status);
    if (*status == 200) {
        if (!body || body->isEmpty())
            return unexpected;
        if (!jsonObjectOf(*body))
            return QStringLiteral("Doctor response was not valid JSON.");
        return std::nullopt;
    }
    if (*status == 500) {
        const std::optional<QJsonObject> object = body ? jsonObjectOf(*body) : std::nullopt;
        if (object && object->value(QStringLiteral("error")).isString())
            return QStringLiteral("Doctor report failed on the server: ") + object->value(QStringLiteral("error")).toString();
        return unexpected;
    }
    if (*status == 403)
        return QStringLiteral("HTTP 403: auth failed. Restart Kavo so the app and backend share one token, or run "
                              "kavo_backend with KAVO_AUTH_TOKEN matching this session.");
    return unexpected;
}
