#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

// The records of the plug-in dashboard's live half and their lenient readers: whatever does not
// fit is skipped or defaulted, nothing ever fails.

// One control's value: a Boolean, a 64-bit integer, a double or a text.
using ControlValue = std::variant<bool, qint64, double, QString>;

struct JobCapabilitiesDescriptor
{
    bool supportsCancel = false;
    bool supportsPause = false;
    bool supportsProgress = false;
    bool supportsMetrics = false;
    bool supportsRetry = false;
    bool supportsPriority = false;
    bool supportsPhases = false;

    bool operator==(const JobCapabilitiesDescriptor&) const = default;
};

struct PluginControl
{
    QString id;
    QString type; // "slider", "toggle", "select" or "button"
    QString label;
    QString description;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> step;
    QStringList options;
    std::optional<ControlValue> defaultValue;
    std::optional<QString> actionID;
    QString style = QStringLiteral("default");
    std::optional<QString> confirm;

    bool operator==(const PluginControl&) const = default;
};

struct JobMetricSchemaItem
{
    QString key;
    QString label;
    QString unit;
    QString format = QStringLiteral("number");
    QString preferredChart = QStringLiteral("line");
    qint64 priority = 100;

    bool operator==(const JobMetricSchemaItem&) const = default;
};

using JobMetricSchema = QHash<QString, JobMetricSchemaItem>;

struct PluginStreamState
{
    QUuid id;
    QString streamID;
    QString title;
    QString pluginID;
    QString threadID;
    QString status;
    QString lastMessage;
    QString lastMetricsSummary;
    QList<PluginControl> controls;
    JobCapabilitiesDescriptor capabilities;
};

struct PluginMetricPoint
{
    QUuid id;
    QString streamID;
    QString streamTitle;
    QString pluginID;
    QString metricName;
    double value = 0;
    QDateTime timestamp;
};

// The text of a member as the readers use it: a string unchanged, a number in its shortest
// form (true and false as 1 and 0), a missing member as the empty text.
QString pluginJsonText(const QJsonValue& value);

QList<PluginControl> parsePluginControls(const QJsonValue& value);
JobMetricSchema parseMetricSchema(const QJsonValue& value);
JobCapabilitiesDescriptor parseJobCapabilities(const QJsonObject& object);
std::optional<ControlValue> controlValueFromJSON(const std::optional<QJsonValue>& value);
std::optional<double> doubleFromJSON(const std::optional<QJsonValue>& value);
// A whole string that strtod reads in the C locale, without surrounding white space.
std::optional<double> doubleFromNumberText(const QString& text);
// `value` in a printf format of one double ("%.1f s"), in the C locale.
QString pluginNumberText(const char* format, double value);
// The short text of one metric value in a stream's summary.
QString formatMetricValue(const std::optional<JobMetricSchemaItem>& item, double value);

// The value as JSON: a Boolean, a number or a string. A number that is not finite goes as null.
QJsonValue controlValueToJSON(const ControlValue& value);
