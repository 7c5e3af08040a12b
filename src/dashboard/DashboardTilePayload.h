#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// What a tile's source said about its content; coded as its raw string.
enum class DashboardTileState { Ok, Empty, Error, NeedsPermission };

QString dashboardTileStateRawValue(DashboardTileState state);
std::optional<DashboardTileState> dashboardTileStateFromRawValue(const QString& raw);

struct DashboardWeatherForecastDay
{
    std::optional<QString> dateISO;
    std::optional<QString> label;
    std::optional<qint64> weatherCode;
    std::optional<QString> conditionsShort;
    std::optional<double> high;
    std::optional<double> low;
    std::optional<double> precipitationProbabilityMax;

    // The day, else the label, else a fresh random id on every read.
    QString id() const;
    static std::optional<DashboardWeatherForecastDay> fromJson(const QJsonObject& object);
    bool operator==(const DashboardWeatherForecastDay&) const = default;
};

struct DashboardCalendarEvent
{
    QString id;
    QString title;
    std::optional<QString> start;
    std::optional<QString> end;
    std::optional<QString> location;
    std::optional<QString> calendarName;
    std::optional<QString> relativeUntil;
    std::optional<bool> isNext;
    std::optional<QString> eventIdentifier;

    static std::optional<DashboardCalendarEvent> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const DashboardCalendarEvent&) const = default;
};

struct DashboardReminderItem
{
    QString id;
    QString text;
    std::optional<QString> urgency;

    static std::optional<DashboardReminderItem> fromJson(const QJsonObject& object);
    bool operator==(const DashboardReminderItem&) const = default;
};

struct DashboardMarketRow
{
    QString id;
    std::optional<QString> symbol;
    std::optional<QString> line;
    std::optional<QString> trend;

    static std::optional<DashboardMarketRow> fromJson(const QJsonObject& object);
    bool operator==(const DashboardMarketRow&) const = default;
};

struct DashboardNewsItem
{
    QString id;
    QString title;
    std::optional<QString> url;
    std::optional<QString> domain;
    std::optional<QString> ageDisplay;

    static std::optional<DashboardNewsItem> fromJson(const QJsonObject& object);
    bool operator==(const DashboardNewsItem&) const = default;
};

struct DashboardKanbanItem
{
    QString id;
    QString title;
    std::optional<QString> status;
    std::optional<QString> assignee;
    std::optional<QString> ageDisplay;
    std::optional<bool> recent;

    static std::optional<DashboardKanbanItem> fromJson(const QJsonObject& object);
    bool operator==(const DashboardKanbanItem&) const = default;
};

// A configured news feed; also the record the feeds editor edits. The id is never sent.
struct DashboardNewsFeedEntry
{
    QUuid id = QUuid::createUuid();
    QString title;
    QString url;

    static std::optional<DashboardNewsFeedEntry> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const DashboardNewsFeedEntry&) const = default;

    // The three built-in feeds, made once per process.
    static const QList<DashboardNewsFeedEntry>& defaultFeeds();
    static QString suggestedTitle(const QString& url);
    static QList<DashboardNewsFeedEntry> entriesFromURLs(const QStringList& urls);
};

struct DashboardSystemVitalsHistory
{
    std::optional<QList<double>> cpu;
    std::optional<QList<double>> gpu;
    std::optional<QList<double>> memory;
    std::optional<QList<double>> netDownKbps;
    std::optional<QList<double>> netUpKbps;
    std::optional<QList<double>> diskReadKbps;
    std::optional<QList<double>> diskWriteKbps;

    static std::optional<DashboardSystemVitalsHistory> fromJson(const QJsonObject& object);
    bool operator==(const DashboardSystemVitalsHistory&) const = default;
};

struct DashboardProcessRow
{
    qint64 pid = 0;
    QString name;
    std::optional<double> cpuPercent;
    std::optional<double> memoryPercent;

    static std::optional<DashboardProcessRow> fromJson(const QJsonObject& object);
    bool operator==(const DashboardProcessRow&) const = default;
};

struct DashboardSystemVitals
{
    std::optional<double> cpuPercent;
    std::optional<double> gpuPercent;
    std::optional<double> memoryPercent;
    std::optional<double> memoryUsedGB;
    std::optional<double> memoryTotalGB;
    std::optional<double> diskPercent;
    std::optional<double> diskUsedGB;
    std::optional<double> diskTotalGB;
    std::optional<double> diskFreeGB;
    std::optional<double> diskReadKbps;
    std::optional<double> diskWriteKbps;
    std::optional<double> networkUpKbps;
    std::optional<double> networkDownKbps;
    std::optional<DashboardSystemVitalsHistory> history;
    std::optional<QList<DashboardProcessRow>> processes;

    static std::optional<DashboardSystemVitals> fromJson(const QJsonObject& object);
    bool operator==(const DashboardSystemVitals&) const = default;
};

// One tile's content and state. Decoded strictly by JSON type; `items` fills the list its kind
// names, and the vitals are the payload's own top-level keys.
struct DashboardTilePayload
{
    std::optional<qint64> version;
    QString kind;
    DashboardTileState state = DashboardTileState::Ok;
    std::optional<QString> title;
    std::optional<QString> fetchedAt;
    std::optional<qint64> cacheTTLSeconds;
    std::optional<QString> message;
    std::optional<QString> location;
    std::optional<QString> summary;
    std::optional<double> temperature;
    std::optional<double> dewPoint;
    std::optional<QString> unitSuffix;
    std::optional<QString> conditions;
    std::optional<qint64> weatherCode;
    std::optional<QList<DashboardWeatherForecastDay>> forecast;
    std::optional<QString> configDefaultLocation;
    std::optional<QList<DashboardCalendarEvent>> events;
    std::optional<QList<DashboardReminderItem>> reminderItems;
    std::optional<QList<DashboardNewsItem>> newsItems;
    std::optional<QList<DashboardKanbanItem>> kanbanItems;
    std::optional<QList<DashboardMarketRow>> rows;
    std::optional<QStringList> configSymbols;
    std::optional<QStringList> configNewsFeeds;
    std::optional<QList<DashboardNewsFeedEntry>> configNewsFeedEntries;
    std::optional<QString> source;
    std::optional<QString> preview;
    std::optional<QString> text;
    std::optional<DashboardSystemVitals> systemVitals;

    static std::optional<DashboardTilePayload> fromJson(const QJsonObject& object);
    // A reply's body as fromJson reads the object it holds; nothing when it holds none.
    static std::optional<DashboardTilePayload> fromJsonBytes(const QByteArray& bytes);
    bool operator==(const DashboardTilePayload&) const = default;

    // Older than its time-to-live (300 s when absent); never without a readable fetch time.
    bool isStale(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // The feeds the news editor starts from: entries, else the bare URLs, else the built-in feeds.
    QList<DashboardNewsFeedEntry> configuredNewsFeedEntries() const;
};
