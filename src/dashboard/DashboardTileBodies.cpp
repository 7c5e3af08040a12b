#include "dashboard/DashboardTileBodies.h"

#include "dashboard/DefaultCalendarApplication.h"
#include "dashboard/DashboardVitalsSeverity.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "text/MessageLinkOpener.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kDashboardBodyListLimit = 5;

QLabel* dashboardBodyLabel(const QString& text, QWidget* parent, bool secondary = false, bool caption = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    const QFont base = label->font();
    if (caption)
        label->setFont(KavoFonts::caption(base));
    const KavoTheme theme = ThemeController::currentTheme();
    setTextColor(label, secondary ? theme.ink.secondary : theme.ink.primary);
    return label;
}

QVBoxLayout* dashboardBodyColumn(QWidget* body)
{
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    return column;
}

// A payload's own sentence when it has one, else the body's fallback.
QString dashboardFallbackText(const DashboardTilePayload& payload, const QString& fallback)
{
    if (payload.message && !payload.message->trimmed().isEmpty())
        return *payload.message;
    return fallback;
}

QString dashboardTemperatureText(std::optional<double> value, const std::optional<QString>& unit)
{
    if (!value)
        return QStringLiteral("\u2014");
    return QString::number(std::llround(*value)) + unit.value_or(QStringLiteral("°"));
}

QString dashboardEventTimeText(const DashboardCalendarEvent& event)
{
    if (event.relativeUntil && !event.relativeUntil->trimmed().isEmpty())
        return event.relativeUntil->trimmed();
    if (!event.start)
        return QString();
    const std::optional<QDateTime> start = parseDashboardDate(*event.start);
    if (!start)
        return QString();
    return QLocale().toString(start->toLocalTime().time(), QLocale::ShortFormat);
}

} // namespace

QWidget* makeDashboardTileBody(const DashboardTilePayload& payload, QWidget* parent)
{
    const QString& kind = payload.kind;
    if (kind == QLatin1String("weather"))
        return new WeatherTileBody(payload, parent);
    if (kind == QLatin1String("calendar"))
        return new CalendarTileBody(payload, parent);
    if (kind == QLatin1String("reminders"))
        return new RemindersTileBody(payload, parent);
    if (kind == QLatin1String("markets"))
        return new MarketsTileBody(payload, parent);
    if (kind == QLatin1String("news"))
        return new NewsTileBody(payload, parent);
    if (kind == QLatin1String("memory_note"))
        return new MemoryTileBody(payload, parent);
    if (kind == QLatin1String("system_vitals"))
        return new SystemVitalsTileBody(payload, parent);
    return new GenericTileBody(payload, parent);
}

WeatherTileBody::WeatherTileBody(const DashboardTilePayload& payload, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = dashboardBodyColumn(this);
    auto* now = dashboardBodyLabel(dashboardTemperatureText(payload.temperature, payload.unitSuffix), this);
    now->setFont(KavoFonts::withPixelSize(font(), 28, true));
    column->addWidget(now);
    if (payload.conditions)
        column->addWidget(dashboardBodyLabel(*payload.conditions, this, true));
    auto* days = new QHBoxLayout;
    days->setSpacing(10);
    for (const DashboardWeatherForecastDay& day : payload.forecast.value_or(QList<DashboardWeatherForecastDay>())) {
        const QString text = day.label.value_or(day.dateISO.value_or(QString())) + QLatin1Char('\n')
            + dashboardTemperatureText(day.high, std::nullopt) + QStringLiteral(" / ")
            + dashboardTemperatureText(day.low, std::nullopt);
        QLabel* dayLabel = dashboardBodyLabel(text, this, true, true);
        dayLabel->setWordWrap(false);
        days->addWidget(dayLabel);
    }
    days->addStretch(1);
    column->addLayout(days);
    if (payload.message)
        column->addWidget(dashboardBodyLabel(*payload.message, this, true, true));
}

CalendarTileBody::CalendarTileBody(const DashboardTilePayload& payload, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = dashboardBodyColumn(this);
    const QList<DashboardCalendarEvent> events = payload.events.value_or(QList<DashboardCalendarEvent>());
    if (events.isEmpty()) {
        column->addWidget(dashboardBodyLabel(dashboardFallbackText(payload, tr("Nothing scheduled.")), this, true, true));
        return;
    }
    for (const DashboardCalendarEvent& event : events.mid(0, kDashboardBodyListLimit)) {
        auto* row = new QPushButton(this);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 2px 0; color: %1; }")
                               .arg(ThemeController::currentTheme().ink.primary.name(QColor::HexArgb)));
        const QString when = dashboardEventTimeText(event);
        row->setText(when.isEmpty() ? event.title : event.title + QStringLiteral("  ·  ") + when);
        row->setToolTip(event.location.value_or(QString()));
        connect(row, &QPushButton::clicked, this, [event] { DefaultCalendarApplication::openEvent(event); });
        column->addWidget(row);
    }
}

RemindersTileBody::RemindersTileBody(const DashboardTilePayload& payload, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = dashboardBodyColumn(this);
    const QList<DashboardReminderItem> items = payload.reminderItems.value_or(QList<DashboardReminderItem>());
    if (items.isEmpty()) {
        column->addWidget(dashboardBodyLabel(dashboardFallbackText(payload, tr("No reminders.")), this, true, true));
        return;
    }
    const KavoTheme theme = ThemeController::currentTheme();
    for (const DashboardReminderItem& item : items.mid(0, kDashboardBodyListLimit)) {
        QLabel* label = dashboardBodyLabel(QStringLiteral("• ") + item.text, this);
        if (item.urgency == QStringLiteral("high"))
            setTextColor(label, theme.status.warn);
        column->addWidget(label);
    }
}

MarketsTileBody::MarketsTileBody(const DashboardTilePayload& payload, QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    const QList<DashboardMarketRow> rows = payload.rows.value_or(QList<DashboardMarketRow>());
    if (rows.isEmpty()) {
        grid->addWidget(dashboardBodyLabel(dashboardFallbackText(payload, tr("No symbols.")), this, true, true), 0, 0);
        return;
    }
    const KavoTheme theme = ThemeController::currentTheme();
    int line = 0;
    for (const DashboardMarketRow& row : rows) {
        QLabel* symbol = dashboardBodyLabel(row.symbol.value_or(QStringLiteral("\u2014")), this);
        symbol->setWordWrap(false);
        symbol->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kBodyPixelSize, true));
        QLabel* quote = dashboardBodyLabel(row.line.value_or(QStringLiteral("\u2014")), this, true);
        quote->setFont(KavoFonts::monospaced());
        quote->setWordWrap(false);
        if (row.trend == QStringLiteral("up"))
            setTextColor(quote, theme.status.ok);
        else if (row.trend == QStringLiteral("down"))
            setTextColor(quote, theme.status.block);
        grid->addWidget(symbol, line, 0);
        grid->addWidget(quote, line, 1);
        ++line;
    }
    grid->setColumnStretch(1, 1);
    if (payload.message)
        grid->addWidget(dashboardBodyLabel(*payload.message, this, true, true), line, 0, 1, 2);
}

bool NewsTileBody::isLinkableHeadline(const std::optional<QString>& url)
{
    if (!url)
        return false;
    const QUrl parsed(*url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

NewsTileBody::NewsTileBody(const DashboardTilePayload& payload, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = dashboardBodyColumn(this);
    const QList<DashboardNewsItem> items = payload.newsItems.value_or(QList<DashboardNewsItem>());
    if (items.isEmpty()) {
        column->addWidget(dashboardBodyLabel(dashboardFallbackText(payload, tr("No headlines.")), this, true, true));
        return;
    }
    for (const DashboardNewsItem& item : items.mid(0, kDashboardBodyListLimit)) {
        QWidget* headline = nullptr;
        if (isLinkableHeadline(item.url)) {
            auto* button = new QPushButton(item.title, this);
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 0; color: %1; }")
                                      .arg(ThemeController::currentTheme().ink.primary.name(QColor::HexArgb)));
            const QUrl url(*item.url);
            connect(button, &QPushButton::clicked, this, [url] { MessageLinkOpener::open(url); });
            headline = button;
        } else {
            headline = dashboardBodyLabel(item.title, this);
        }
        column->addWidget(headline);
        QStringList meta;
        if (item.domain)
            meta << *item.domain;
        if (item.ageDisplay)
            meta << *item.ageDisplay;
        if (!meta.isEmpty())
            column->addWidget(dashboardBodyLabel(meta.join(QStringLiteral(" · ")), this, true, true));
    }
}

MemoryTileBody::MemoryTileBody(const DashboardTilePayload& payload, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = dashboardBodyColumn(this);
    if (!payload.preview || payload.preview->trimmed().isEmpty()) {
        column->addWidget(dashboardBodyLabel(dashboardFallbackText(payload, tr("Nothing from memory yet.")), this, true, true));
        return;
    }
    column->addWidget(dashboardBodyLabel(*payload.preview, this));
    if (payload.source)
        column->addWidget(dashboardBodyLabel(*payload.source, this, true, true));
}

SystemVitalsTileBody::SystemVitalsTileBody(const DashboardTilePayload& payload, QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    if (!payload.systemVitals) {
        grid->addWidget(dashboardBodyLabel(dashboardFallbackText(payload, tr("No vitals.")), this, true, true), 0, 0);
        return;
    }
    const DashboardSystemVitals& vitals = *payload.systemVitals;
    const KavoTheme theme = ThemeController::currentTheme();
    const struct
    {
        QString name;
        std::optional<double> value;
        VitalsFigure figure;
    } cells[] = {{tr("CPU"), vitals.cpuPercent, VitalsFigure::Cpu},
                 {tr("Memory"), vitals.memoryPercent, VitalsFigure::Memory},
                 {tr("Disk"), vitals.diskPercent, VitalsFigure::Disk}};
    int column = 0;
    for (const auto& cell : cells) {
        QLabel* value = dashboardBodyLabel(vitalsPercentText(cell.value), this);
        value->setFont(KavoFonts::withPixelSize(font(), 18, true));
        setTextColor(value, vitalsSeverityColor(vitalsSeverity(cell.value, cell.figure), theme));
        grid->addWidget(value, 0, column);
        grid->addWidget(dashboardBodyLabel(cell.name, this, true, true), 1, column);
        ++column;
    }
}

GenericTileBody::GenericTileBody(const DashboardTilePayload& payload, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = dashboardBodyColumn(this);
    if (payload.text && !payload.text->isEmpty()) {
        column->addWidget(dashboardBodyLabel(*payload.text, this));
        return;
    }
    const QList<DashboardKanbanItem> tasks = payload.kanbanItems.value_or(QList<DashboardKanbanItem>());
    for (const DashboardKanbanItem& task : tasks.mid(0, kDashboardBodyListLimit))
        column->addWidget(dashboardBodyLabel(QStringLiteral("• ") + task.title, this));
    if (tasks.isEmpty())
        column->addWidget(dashboardBodyLabel(dashboardFallbackText(payload, tr("Nothing to show.")), this, true, true));
}
