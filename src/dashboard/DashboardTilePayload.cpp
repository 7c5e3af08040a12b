#include "dashboard/DashboardTilePayload.h"

#include "dashboard/DashboardTileKinds.h"

#include "dashboard/DashboardJsonTape.h"
#include "platform/JsonMembers.h"
#include "platform/StrictDateTime.h"

#include <QJsonArray>
#include <QUrl>

namespace {

constexpr qint64 kDashboardDefaultTTLSeconds = 300;

// The history's series by key, for both readers.
using DashboardHistorySeries = std::optional<QList<double>> DashboardSystemVitalsHistory::*;
const std::pair<const char*, DashboardHistorySeries> kDashboardHistorySeries[] = {
    {"cpu", &DashboardSystemVitalsHistory::cpu},
    {"gpu", &DashboardSystemVitalsHistory::gpu},
    {"memory", &DashboardSystemVitalsHistory::memory},
    {"net_down_kbps", &DashboardSystemVitalsHistory::netDownKbps},
    {"net_up_kbps", &DashboardSystemVitalsHistory::netUpKbps},
    {"disk_read_kbps", &DashboardSystemVitalsHistory::diskReadKbps},
    {"disk_write_kbps", &DashboardSystemVitalsHistory::diskWriteKbps},
};

// The history read straight from the tape when it is plainly valid: an object whose series are
// each missing, null or a list of numbers. Anything else is left to the decoder of Qt's values.
std::optional<DashboardSystemVitalsHistory> plainDashboardHistory(const DashboardJsonTape::Value& value)
{
    if (!value.isObject())
        return std::nullopt;
    DashboardSystemVitalsHistory history;
    for (const auto& [key, field] : kDashboardHistorySeries) {
        const DashboardJsonTape::Value series = value.value(QLatin1String(key));
        if (series.isUndefined() || series.isNull())
            continue;
        if (!series.isArray())
            return std::nullopt;
        QList<double> numbers;
        numbers.reserve(series.count());
        for (const DashboardJsonTape::Value element : series) {
            if (!element.isDouble())
                return std::nullopt;
            numbers.append(element.toDouble());
        }
        history.*field = std::move(numbers);
    }
    return history;
}

// The process rows read straight from the tape when plainly valid: objects with a whole-number
// pid, a name, and percentages that are missing, null or numbers.
std::optional<QList<DashboardProcessRow>> plainDashboardProcesses(const DashboardJsonTape::Value& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<DashboardProcessRow> rows;
    rows.reserve(value.count());
    for (const DashboardJsonTape::Value element : value) {
        const DashboardJsonTape::Value pid = element.value(QLatin1String("pid"));
        const DashboardJsonTape::Value name = element.value(QLatin1String("name"));
        if (!pid.isInteger() || !name.isString())
            return std::nullopt;
        DashboardProcessRow row;
        row.pid = qint64(pid.toDouble());
        row.name = QString(name.text());
        const std::pair<const char*, std::optional<double>*> percents[] = {{"cpu_percent", &row.cpuPercent},
                                                                           {"memory_percent", &row.memoryPercent}};
        for (const auto& [key, field] : percents) {
            const DashboardJsonTape::Value percent = element.value(QLatin1String(key));
            if (percent.isDouble())
                *field = percent.toDouble();
            else if (!percent.isUndefined() && !percent.isNull())
                return std::nullopt;
        }
        rows.append(std::move(row));
    }
    return rows;
}

bool readDashboardNumberList(const QJsonObject& object, const QString& key, std::optional<QList<double>>& out)
{
    out.reset();
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray())
        return false;
    QList<double> numbers;
    const QJsonArray array = value.toArray();
    numbers.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isDouble())
            return false;
        numbers.append(element.toDouble());
    }
    out = std::move(numbers);
    return true;
}

} // namespace

QString dashboardTileStateRawValue(DashboardTileState state)
{
    switch (state) {
    case DashboardTileState::Ok: return QStringLiteral("ok");
    case DashboardTileState::Empty: return QStringLiteral("empty");
    case DashboardTileState::Error: return QStringLiteral("error");
    case DashboardTileState::NeedsPermission: return QStringLiteral("needs_permission");
    }
    return QStringLiteral("ok");
}

std::optional<DashboardTileState> dashboardTileStateFromRawValue(const QString& raw)
{
    for (DashboardTileState state : {DashboardTileState::Ok, DashboardTileState::Empty, DashboardTileState::Error,
                                     DashboardTileState::NeedsPermission}) {
        if (dashboardTileStateRawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

QString DashboardWeatherForecastDay::id() const
{
    if (dateISO)
        return *dateISO;
    if (label)
        return *label;
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<DashboardWeatherForecastDay> DashboardWeatherForecastDay::fromJson(const QJsonObject& object)
{
    DashboardWeatherForecastDay day;
    if (!readOptionalStringMember(object, QStringLiteral("date_iso"), day.dateISO)
        || !readOptionalStringMember(object, QStringLiteral("label"), day.label)
        || !readOptionalInt64Member(object, QStringLiteral("weather_code"), day.weatherCode)
        || !readOptionalStringMember(object, QStringLiteral("conditions_short"), day.conditionsShort)
        || !readOptionalDoubleMember(object, QStringLiteral("high"), day.high)
        || !readOptionalDoubleMember(object, QStringLiteral("low"), day.low)
        || !readOptionalDoubleMember(object, QStringLiteral("precipitation_probability_max"),
                                     day.precipitationProbabilityMax))
        return std::nullopt;
    return day;
}

std::optional<DashboardCalendarEvent> DashboardCalendarEvent::fromJson(const QJsonObject& object)
{
    DashboardCalendarEvent event;
    const std::optional<QString> id = requiredStringMember(object, QStringLiteral("id"));
    const std::optional<QString> title = requiredStringMember(object, QStringLiteral("title"));
    if (!id || !title)
        return std::nullopt;
    event.id = *id;
    event.title = *title;
    if (!readOptionalStringMember(object, QStringLiteral("start"), event.start)
        || !readOptionalStringMember(object, QStringLiteral("end"), event.end)
        || !readOptionalStringMember(object, QStringLiteral("location"), event.location)
        || !readOptionalStringMember(object, QStringLiteral("calendar"), event.calendarName)
        || !readOptionalStringMember(object, QStringLiteral("relative_until"), event.relativeUntil)
        || !readOptionalBoolMember(object, QStringLiteral("is_next"), event.isNext)
        || !readOptionalStringMember(object, QStringLiteral("event_identifier"), event.eventIdentifier))
        return std::nullopt;
    return event;
}

QJsonObject DashboardCalendarEvent::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
    const auto put = [&object](const char* key, const std::optional<QString>& value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    put("start", start);
    put("end", end);
    put("location", location);
    put("calendar", calendarName);
    put("relative_until", relativeUntil);
    if (isNext)
        object.insert(QStringLiteral("is_next"), *isNext);
    put("event_identifier", eventIdentifier);
    return object;
}

std::optional<DashboardReminderItem> DashboardReminderItem::fromJson(const QJsonObject& object)
{
    DashboardReminderItem item;
    const std::optional<QString> id = requiredStringMember(object, QStringLiteral("id"));
    const std::optional<QString> text = requiredStringMember(object, QStringLiteral("text"));
    if (!id || !text || !readOptionalStringMember(object, QStringLiteral("urgency"), item.urgency))
        return std::nullopt;
    item.id = *id;
    item.text = *text;
    return item;
}

std::optional<DashboardMarketRow> DashboardMarketRow::fromJson(const QJsonObject& object)
{
    DashboardMarketRow row;
    const std::optional<QString> id = requiredStringMember(object, QStringLiteral("id"));
    if (!id || !readOptionalStringMember(object, QStringLiteral("symbol"), row.symbol)
        || !readOptionalStringMember(object, QStringLiteral("line"), row.line)
        || !readOptionalStringMember(object, QStringLiteral("trend"), row.trend))
        return std::nullopt;
    row.id = *id;
    return row;
}

std::optional<DashboardNewsItem> DashboardNewsItem::fromJson(const QJsonObject& object)
{
    DashboardNewsItem item;
    const std::optional<QString> id = requiredStringMember(object, QStringLiteral("id"));
    const std::optional<QString> title = requiredStringMember(object, QStringLiteral("title"));
    if (!id || !title || !readOptionalStringMember(object, QStringLiteral("url"), item.url)
        || !readOptionalStringMember(object, QStringLiteral("domain"), item.domain)
        || !readOptionalStringMember(object, QStringLiteral("age_display"), item.ageDisplay))
        return std::nullopt;
    item.id = *id;
    item.title = *title;
    return item;
}

std::optional<DashboardKanbanItem> DashboardKanbanItem::fromJson(const QJsonObject& object)
{
    DashboardKanbanItem item;
    const std::optional<QString> id = requiredStringMember(object, QStringLiteral("id"));
    const std::optional<QString> title = requiredStringMember(object, QStringLiteral("title"));
    if (!id || !title || !readOptionalStringMember(object, QStringLiteral("status"), item.status)
        || !readOptionalStringMember(object, QStringLiteral("assignee"), item.assignee)
        || !readOptionalBoolMember(object, QStringLiteral("recent"), item.recent)
        || !readOptionalStringMember(object, QStringLiteral("age_display"), item.ageDisplay))
        return std::nullopt;
    item.id = *id;
    item.title = *title;
    return item;
}

std::optional<DashboardNewsFeedEntry> DashboardNewsFeedEntry::fromJson(const QJsonObject& object)
{
    const std::optional<QString> title = requiredStringMember(object, QStringLiteral("title"));
    const std::optional<QString> url = requiredStringMember(object, QStringLiteral("url"));
    if (!title || !url)
        return std::nullopt;
    DashboardNewsFeedEntry entry;
    entry.title = *title;
    entry.url = *url;
    return entry;
}

QJsonObject DashboardNewsFeedEntry::toJson() const
{
    return QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("url"), url}};
}

const QList<DashboardNewsFeedEntry>& DashboardNewsFeedEntry::defaultFeeds()
{
    // A function-local static is initialised once, also under concurrent first use.
    static const QList<DashboardNewsFeedEntry> feeds = [] {
        QList<DashboardNewsFeedEntry> list;
        const auto add = [&list](const QString& title, const QString& url) {
            DashboardNewsFeedEntry entry;
            entry.title = title;
            entry.url = url;
            list.append(entry);
        };
        add(QStringLiteral("BBC News"), QStringLiteral("https://feeds.bbci.co.uk/news/world/rss.xml"));
        add(QStringLiteral("NPR"), QStringLiteral("https://feeds.npr.org/1001/rss.xml"));
        add(QStringLiteral("CNBC"), QStringLiteral("https://www.cnbc.com/id/100003114/device/rss/rss.html"));
        return list;
    }();
    return feeds;
}

QString DashboardNewsFeedEntry::suggestedTitle(const QString& url)
{
    for (const DashboardNewsFeedEntry& feed : defaultFeeds()) {
        if (feed.url == url)
            return feed.title;
    }
    const QUrl parsed(url, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.host().isEmpty()) {
        QString host = parsed.host();
        host.remove(QStringLiteral("www."));
        if (!host.isEmpty())
            return host;
    }
    return url;
}

QList<DashboardNewsFeedEntry> DashboardNewsFeedEntry::entriesFromURLs(const QStringList& urls)
{
    QList<DashboardNewsFeedEntry> entries;
    for (const QString& url : urls) {
        DashboardNewsFeedEntry entry;
        entry.title = suggestedTitle(url);
        entry.url = url;
        entries.append(entry);
    }
    return entries;
}

std::optional<DashboardSystemVitalsHistory> DashboardSystemVitalsHistory::fromJson(const QJsonObject& object)
{
    DashboardSystemVitalsHistory history;
    for (const auto& [key, field] : kDashboardHistorySeries) {
        if (!readDashboardNumberList(object, QLatin1String(key), history.*field))
            return std::nullopt;
    }
    return history;
}

std::optional<DashboardProcessRow> DashboardProcessRow::fromJson(const QJsonObject& object)
{
    DashboardProcessRow row;
    const std::optional<qint64> pid = requiredInt64Member(object, QStringLiteral("pid"));
    const std::optional<QString> name = requiredStringMember(object, QStringLiteral("name"));
    if (!pid || !name || !readOptionalDoubleMember(object, QStringLiteral("cpu_percent"), row.cpuPercent)
        || !readOptionalDoubleMember(object, QStringLiteral("memory_percent"), row.memoryPercent))
        return std::nullopt;
    row.pid = *pid;
    row.name = *name;
    return row;
}

std::optional<DashboardSystemVitals> DashboardSystemVitals::fromJson(const QJsonObject& object)
{
    DashboardSystemVitals vitals;
    const std::pair<const char*, std::optional<double>*> numbers[] = {
        {"cpu_percent", &vitals.cpuPercent},       {"gpu_percent", &vitals.gpuPercent},
        {"memory_percent", &vitals.memoryPercent}, {"memory_used_gb", &vitals.memoryUsedGB},
        {"memory_total_gb", &vitals.memoryTotalGB}, {"disk_percent", &vitals.diskPercent},
        {"disk_used_gb", &vitals.diskUsedGB},      {"disk_total_gb", &vitals.diskTotalGB},
        {"disk_free_gb", &vitals.diskFreeGB},      {"disk_read_kbps", &vitals.diskReadKbps},
        {"disk_write_kbps", &vitals.diskWriteKbps}, {"network_up_kbps", &vitals.networkUpKbps},
        {"network_down_kbps", &vitals.networkDownKbps},
    };
    for (const auto& [key, field] : numbers) {
        if (!readOptionalDoubleMember(object, QLatin1String(key), *field))
            return std::nullopt;
    }
    if (!readOptionalObjectMember(object, QStringLiteral("history"), vitals.history, &DashboardSystemVitalsHistory::fromJson)
        || !readOptionalObjectListMember(object, QStringLiteral("processes"), vitals.processes,
                                         &DashboardProcessRow::fromJson))
        return std::nullopt;
    return vitals;
}

std::optional<DashboardTilePayload> DashboardTilePayload::fromJson(const QJsonObject& object)
{
    DashboardTilePayload payload;
    if (!readOptionalInt64Member(object, QStringLiteral("version"), payload.version))
        return std::nullopt;
    const std::optional<QString> kind = requiredStringMember(object, QStringLiteral("kind"));
    const std::optional<QString> stateText = requiredStringMember(object, QStringLiteral("state"));
    if (!kind || !stateText)
        return std::nullopt;
    const std::optional<DashboardTileState> state = dashboardTileStateFromRawValue(*stateText);
    if (!state)
        return std::nullopt;
    payload.kind = *kind;
    payload.state = *state;
    const std::pair<const char*, std::optional<QString>*> strings[] = {
        {"title", &payload.title},         {"fetched_at", &payload.fetchedAt},
        {"message", &payload.message},     {"location", &payload.location},
        {"summary", &payload.summary},     {"unit_suffix", &payload.unitSuffix},
        {"conditions", &payload.conditions}, {"config_default_location", &payload.configDefaultLocation},
        {"source", &payload.source},       {"preview", &payload.preview},
        {"text", &payload.text},
    };
    for (const auto& [key, field] : strings) {
        if (!readOptionalStringMember(object, QLatin1String(key), *field))
            return std::nullopt;
    }
    if (!readOptionalInt64Member(object, QStringLiteral("cache_ttl_seconds"), payload.cacheTTLSeconds)
        || !readOptionalDoubleMember(object, QStringLiteral("temperature"), payload.temperature)
        || !readOptionalDoubleMember(object, QStringLiteral("dew_point"), payload.dewPoint)
        || !readOptionalInt64Member(object, QStringLiteral("weather_code"), payload.weatherCode)
        || !readOptionalObjectListMember(object, QStringLiteral("forecast"), payload.forecast,
                                         &DashboardWeatherForecastDay::fromJson)
        || !readOptionalStringListMember(object, QStringLiteral("config_symbols"), payload.configSymbols)
        || !readOptionalStringListMember(object, QStringLiteral("config_news_feeds"), payload.configNewsFeeds)
        || !readOptionalObjectListMember(object, QStringLiteral("config_news_feed_entries"),
                                         payload.configNewsFeedEntries, &DashboardNewsFeedEntry::fromJson)
        || !readOptionalObjectListMember(object, QStringLiteral("events"), payload.events,
                                         &DashboardCalendarEvent::fromJson)
        || !readOptionalObjectListMember(object, QStringLiteral("rows"), payload.rows, &DashboardMarketRow::fromJson))
        return std::nullopt;

    // What is the kind's own: its items, the vitals.
    if (!dashboardTileKind(payload.kind).decode(object, payload))
        return std::nullopt;
    return payload;
}

std::optional<DashboardTilePayload> DashboardTilePayload::fromJsonBytes(const QByteArray& bytes)
{
    const std::optional<DashboardJsonTape> tape = DashboardJsonTape::readObject(bytes);
    if (!tape) {
        const std::optional<QJsonObject> object = jsonObjectOf(bytes);
        return object ? fromJson(*object) : std::nullopt;
    }
    // Qt's values for all but a plainly valid vitals history and process list, whose thousands of
    // values go straight into their lists; then the one decoder reads the rest.
    const QLatin1String historyKey("history");
    const QLatin1String processesKey("processes");
    const DashboardJsonTape::Value root = tape->root();
    const std::optional<DashboardSystemVitalsHistory> history = plainDashboardHistory(root.value(historyKey));
    const std::optional<QList<DashboardProcessRow>> processes = plainDashboardProcesses(root.value(processesKey));
    QJsonObject object;
    QString key;
    bool isKey = true;
    for (const DashboardJsonTape::Value member : root) {
        if (isKey)
            key = QString(member.text());
        else if (!(history && key == historyKey) && !(processes && key == processesKey))
            object.insert(key, member.toJsonValue());
        isKey = !isKey;
    }
    std::optional<DashboardTilePayload> payload = fromJson(object);
    if (payload && payload->systemVitals) {
        if (history)
            payload->systemVitals->history = history;
        if (processes)
            payload->systemVitals->processes = processes;
    }
    return payload;
}

bool DashboardTilePayload::isStale(const QDateTime& now) const
{
    if (!fetchedAt)
        return false;
    const std::optional<QDateTime> fetched = parseStrictDateTime(*fetchedAt);
    if (!fetched)
        return false;
    const qint64 allowance = cacheTTLSeconds.value_or(kDashboardDefaultTTLSeconds);
    const qint64 elapsedMs = fetched->msecsTo(now);
    return elapsedMs > allowance * 1000;
}

QList<DashboardNewsFeedEntry> DashboardTilePayload::configuredNewsFeedEntries() const
{
    if (configNewsFeedEntries && !configNewsFeedEntries->isEmpty())
        return *configNewsFeedEntries;
    if (configNewsFeeds && !configNewsFeeds->isEmpty())
        return DashboardNewsFeedEntry::entriesFromURLs(*configNewsFeeds);
    return DashboardNewsFeedEntry::defaultFeeds();
}
