#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QTime>

#include <optional>

// Readers and texts of the Advanced pane that depend on nothing but their arguments.

// One row of the task-completion metrics, identified by `source`.
struct CapabilitySourceRow
{
    QString source;
    QString label;
    QString rateText;
    bool operator==(const CapabilitySourceRow&) const = default;
};

// An inbound webhook source as the pane keeps it.
struct WebhookSourceRow
{
    QString source;
    QString createdAt;
    QString capability;
    bool operator==(const WebhookSourceRow&) const = default;
};

// A number as a whole number (other numbers cut toward zero); nothing for anything else or
// for a value beyond 64 bits.
std::optional<qint64> advancedJSONInt(const std::optional<QJsonValue>& value);
// Any number; nothing for anything else.
std::optional<double> advancedJSONDouble(const std::optional<QJsonValue>& value);

// A Boolean as it is, a number as non-zero; anything else gives `fallback`.
bool sectionBool(const QJsonObject& section, const QString& key, bool fallback);

// "H:M" with an optional sign per piece, hour 0...23 and minute 0...59; nothing otherwise.
std::optional<QTime> parseTimeOfDay(const QString& text);
// "%02d:%02d" of the time's hour and minute.
QString formatActiveHoursTime(const QTime& time);

CapabilitySourceRow makeCapabilitySourceRow(const QString& source, const QJsonObject& metrics);
// The rows of a "by_source" value: "kanban", "task_plan", "research" first, then the other keys
// in code-point order; none when it is not an object of objects.
QList<CapabilitySourceRow> capabilitySourceRows(const QJsonValue& bySource);

WebhookSourceRow webhookSourceRow(const QJsonObject& source);

// The result line of a "Run now" reply.
QString reflectionRunMessage(const QJsonObject& reply);
// The line of a lifecycle status reply's "last_counts"; empty when neither count is above 0.
QString skillsLifecycleMessage(const QJsonObject& reply);

// The recommended utility models (repository, label) and the browsers of the screenshot picker
// (value, label), in picker order.
const QList<QPair<QString, QString>>& utilityModelCandidates();
const QList<QPair<QString, QString>>& playwrightBrowserChoices();
inline constexpr char kCustomUtilityModelTag[] = "__custom_model__";
inline constexpr char kSelectUtilityModelTag[] = "__select_model__";
// The picker entry of a repository: itself when it is a candidate, else the custom tag.
QString utilitySelectionFor(const QString& repository);

// "Last background training: ..." of a stored ISO 8601 time stamp, relative to `now`.
QString lastBackgroundTrainingText(const QString& stored, const QDateTime& now);

// How this desktop lets Kavo capture the screen: X11 reads it without asking; on Wayland the
// desktop's portal asks at each capture, or offers apps no screenshots at all.
enum class ScreenCaptureRoute { x11, portal, none };
// What the screen-context section says of screen capture on that route.
QString screenCaptureAccessText(ScreenCaptureRoute route);
