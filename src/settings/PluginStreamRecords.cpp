#include "settings/PluginStreamRecords.h"

#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <clocale>
#include <limits>

namespace {

bool isPluginControlType(const QString& type)
{
    return type == QLatin1String("slider") || type == QLatin1String("toggle") || type == QLatin1String("select")
           || type == QLatin1String("button");
}

std::optional<QJsonValue> pluginMember(const QJsonObject& object, const QString& key)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace

QString pluginNumberText(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer);
}

QString pluginJsonText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return {};
}

std::optional<double> doubleFromNumberText(const QString& text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // strtod follows LC_NUMERIC; the "C" locale is what the app runs with, but read it safely.
    const char* begin = bytes.constData();
    char* end = nullptr;
    locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    const double value = cLocale ? strtod_l(begin, &end, cLocale) : std::strtod(begin, &end);
    if (cLocale)
        freelocale(cLocale);
    if (end == begin || end != begin + bytes.size())
        return std::nullopt;
    return value;
}

std::optional<double> doubleFromJSON(const std::optional<QJsonValue>& value)
{
    if (!value)
        return std::nullopt;
    if (value->isBool())
        return value->toBool() ? 1.0 : 0.0;
    if (value->isDouble())
        return value->toDouble();
    if (value->isString())
        return doubleFromNumberText(value->toString());
    return std::nullopt;
}

std::optional<ControlValue> controlValueFromJSON(const std::optional<QJsonValue>& value)
{
    if (!value || value->isUndefined())
        return std::nullopt;
    if (value->isBool())
        return ControlValue(value->toBool());
    if (value->isDouble()) {
        const double number = value->toDouble();
        if (number == 0 || number == 1)
            return ControlValue(number == 1);
        // 2^63 itself is out of range; every double below it converts exactly.
        if (std::isfinite(number) && number == std::trunc(number) && number >= -9223372036854775808.0
            && number < 9223372036854775808.0)
            return ControlValue(qint64(number));
        return ControlValue(number);
    }
    if (value->isString())
        return ControlValue(value->toString());
    if (value->isNull())
        return ControlValue(QStringLiteral("null"));
    return ControlValue(pluginJsonText(*value));
}

QList<PluginControl> parsePluginControls(const QJsonValue& value)
{
    QList<PluginControl> controls;
    const std::optional<QJsonArray> objects = objectOnlyArray(value);
    if (!objects)
        return controls;
    for (const QJsonValue& element : *objects) {
        const QJsonObject object = element.toObject();
        PluginControl control;
        control.id = pluginJsonText(object.value(QStringLiteral("id"))).trimmed();
        control.type = pluginJsonText(object.value(QStringLiteral("type"))).trimmed().toLower();
        if (control.id.isEmpty() || !isPluginControlType(control.type))
            continue;
        control.label = pluginJsonText(object.value(QStringLiteral("label")));
        if (control.label.isEmpty())
            control.label = control.id;
        control.description = pluginJsonText(object.value(QStringLiteral("description")));
        control.min = doubleFromJSON(pluginMember(object, QStringLiteral("min")));
        control.max = doubleFromJSON(pluginMember(object, QStringLiteral("max")));
        control.step = doubleFromJSON(pluginMember(object, QStringLiteral("step")));
        const QJsonValue options = object.value(QStringLiteral("options"));
        if (options.isArray()) {
            for (const QJsonValue& option : options.toArray()) {
                const QString text = pluginJsonText(option).trimmed();
                if (!text.isEmpty())
                    control.options.append(text);
            }
        }
        control.defaultValue = controlValueFromJSON(pluginMember(object, QStringLiteral("default")));
        const QString actionID = pluginJsonText(object.value(QStringLiteral("action_id")));
        if (!actionID.isEmpty())
            control.actionID = actionID;
        const QString style = pluginJsonText(object.value(QStringLiteral("style")));
        control.style = style.isEmpty() ? QStringLiteral("default") : style.toLower();
        const QString confirm = pluginJsonText(object.value(QStringLiteral("confirm")));
        if (!confirm.isEmpty())
            control.confirm = confirm;
        controls.append(control);
    }
    return controls;
}

JobMetricSchema parseMetricSchema(const QJsonValue& value)
{
    JobMetricSchema schema;
    const std::optional<QJsonArray> objects = objectOnlyArray(value);
    if (!objects)
        return schema;
    for (const QJsonValue& element : *objects) {
        const QJsonObject object = element.toObject();
        JobMetricSchemaItem item;
        item.key = pluginJsonText(object.value(QStringLiteral("key"))).trimmed();
        if (item.key.isEmpty())
            continue;
        item.label = object.contains(QStringLiteral("label")) ? pluginJsonText(object.value(QStringLiteral("label")))
                                                               : item.key;
        item.unit = pluginJsonText(object.value(QStringLiteral("unit")));
        if (object.contains(QStringLiteral("format")))
            item.format = pluginJsonText(object.value(QStringLiteral("format")));
        if (object.contains(QStringLiteral("preferred_chart")))
            item.preferredChart = pluginJsonText(object.value(QStringLiteral("preferred_chart")));
        const QJsonValue priority = object.value(QStringLiteral("priority"));
        if (priority.isDouble() && std::isfinite(priority.toDouble())
            && std::abs(priority.toDouble()) < 9.2e18)
            item.priority = qint64(std::trunc(priority.toDouble()));
        schema.insert(item.key, item);
    }
    return schema;
}

JobCapabilitiesDescriptor parseJobCapabilities(const QJsonObject& object)
{
    const auto flag = [&object](const char* key) {
        const QJsonValue value = object.value(QLatin1String(key));
        return (value.isBool() && value.toBool()) || (value.isDouble() && value.toDouble() == 1);
    };
    JobCapabilitiesDescriptor capabilities;
    capabilities.supportsCancel = flag("supports_cancel");
    capabilities.supportsPause = flag("supports_pause");
    capabilities.supportsProgress = flag("supports_progress");
    capabilities.supportsMetrics = flag("supports_metrics");
    capabilities.supportsRetry = flag("supports_retry");
    capabilities.supportsPriority = flag("supports_priority");
    capabilities.supportsPhases = flag("supports_phases");
    return capabilities;
}

QString formatMetricValue(const std::optional<JobMetricSchemaItem>& item, double value)
{
    if (!item)
        return pluginNumberText("%.2f", value);
    const QString format = item->format.toLower();
    if (format == QLatin1String("percent"))
        return pluginNumberText("%.1f%%", value);
    if (format == QLatin1String("bytes")) {
        const QString unit = item->unit.isEmpty() ? QStringLiteral("bytes") : item->unit;
        const double whole = std::trunc(value);
        // Not finite or beyond 64 bits: no integer form, so the plain number stands in.
        if (!std::isfinite(whole) || whole < -9.2e18 || whole > 9.2e18)
            return pluginNumberText("%.0f", value) + QLatin1Char(' ') + unit;
        return QString::number(qint64(whole)) + QLatin1Char(' ') + unit;
    }
    if (format == QLatin1String("duration_s"))
        return pluginNumberText("%.1fs", value);
    if (format == QLatin1String("rate"))
        return pluginNumberText("%.2f", value) + QLatin1Char(' ')
               + (item->unit.isEmpty() ? QStringLiteral("/s") : item->unit);
    if (item->unit.isEmpty())
        return pluginNumberText("%.2f", value);
    return pluginNumberText("%.2f", value) + QLatin1Char(' ') + item->unit;
}

QJsonValue controlValueToJSON(const ControlValue& value)
{
    if (const bool* flag = std::get_if<bool>(&value))
        return *flag;
    if (const qint64* whole = std::get_if<qint64>(&value))
        return QJsonValue(*whole);
    if (const double* number = std::get_if<double>(&value))
        return std::isfinite(*number) ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
    return std::get<QString>(value);
}
