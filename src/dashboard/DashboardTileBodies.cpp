#include "dashboard/DashboardTileBodies.h"

#include "dashboard/DashboardTileKinds.h"
#include "dashboard/DefaultCalendarApplication.h"
#include "dashboard/DashboardVitalsSeverity.h"
#include "dashboard/DashboardWeatherHeroCard.h"
#include "dashboard/VitalsSparkline.h"
#include "design/ElidedLabel.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/TabularDigits.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "design/WrappedTextLabel.h"
#include "platform/StrictDateTime.h"
#include "text/MessageLinkOpener.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QDateTime>
#include <QEvent>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kDashboardBodyListLimit = 5;

QLabel* dashboardBodyLabel(const QString& text, QWidget* parent, bool secondary = false, bool caption = false)
{
    // Relaid out with every refresh of the dashboard: the label keeps its wrapped heights.
    auto* label = new WrappedTextLabel(parent);
    label->setText(text);
    const QFont base = label->font();
    if (caption)
        label->setFont(KavoFonts::caption(base));
    const KavoTheme theme = ThemeLookup::currentTheme();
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

QString dashboardTemperatureText(std::optional<double> value, const std::optional<QString>& unit)
{
    if (!value)
        return QStringLiteral("\u2014");
    return QString::number(std::llround(*value)) + unit.value_or(QStringLiteral("°"));
}

} // namespace

QWidget* makeDashboardTileBody(const DashboardTilePayload& payload, QWidget* parent)
{
    return dashboardTileKind(payload.kind).makeBody(payload, parent);
}

WeatherTileBody::WeatherTileBody(const DashboardTilePayload& payload, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = dashboardBodyColumn(this);
    column->setSpacing(12);
    const KavoTheme theme = ThemeLookup::currentTheme();
    if (payload.state == DashboardTileState::Empty) {
        column->addWidget(
            dashboardBodyLabel(payload.message.value_or(QStringLiteral("Set your location in Settings → Network.")), this, true, true));
    } else {
        auto* now = new QHBoxLayout;
        now->setSpacing(14);
        now->addWidget(new DashboardWeatherIcon(payload.weatherCode, 36, std::nullopt, this), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        if (payload.temperature) {
            QLabel* temperature = dashboardBodyLabel(dashboardTemperatureText(payload.temperature, payload.unitSuffix), this);
            QFont font = KavoFonts::withPixelSize(temperature->font(), 24);
            font.setWeight(QFont::Light);
            temperature->setFont(TabularDigits::font(font));
            temperature->setObjectName(QStringLiteral("WeatherBodyTemperature"));
            texts->addWidget(temperature);
        }
        QString conditions = QStringLiteral("\u2014");
        if (payload.conditions)
            conditions = *payload.conditions;
        else if (payload.summary)
            conditions = *payload.summary;
        QLabel* line = dashboardBodyLabel(conditions, this, true);
        line->setFont(KavoFonts::withPixelSize(line->font(), KavoFonts::kSubheadlinePixelSize + 1));
        texts->addWidget(line);
        now->addLayout(texts, 1);
        column->addLayout(now);
    }
    const QList<DashboardWeatherForecastDay> days = payload.forecast.value_or(QList<DashboardWeatherForecastDay>());
    if (days.isEmpty())
        return;
    auto* strip = new QHBoxLayout;
    strip->setSpacing(0);
    strip->setContentsMargins(0, 4, 0, 0);
    const QColor tertiary = withScaledAlpha(theme.ink.secondary, 0.7);
    for (const DashboardWeatherForecastDay& day : days.mid(0, 7)) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(5);
        QLabel* label = dashboardBodyLabel(day.label.value_or(QStringLiteral("\u2014")), this, true, true);
        label->setWordWrap(false);
        cell->addWidget(label, 0, Qt::AlignHCenter);
        cell->addWidget(new DashboardWeatherIcon(day.weatherCode, 20, std::nullopt, this), 0, Qt::AlignHCenter);
        if (day.high && day.low) {
            QLabel* range = dashboardBodyLabel(dashboardTemperatureText(day.high, QStringLiteral("° / "))
                                                   + dashboardTemperatureText(day.low, std::nullopt),
                                               this, false, true);
            range->setWordWrap(false);
            TabularDigits::apply(range);
            range->setObjectName(QStringLiteral("WeatherBodyRange"));
            cell->addWidget(range, 0, Qt::AlignHCenter);
        }
        const double chance = day.precipitationProbabilityMax.value_or(0);
        const QColor chanceColor = withScaledAlpha(tertiary, chance > 0 ? 1.0 : 0.45);
        auto* rain = new QHBoxLayout;
        rain->setSpacing(2);
        auto* drop = new QLabel(this);
        drop->setPixmap(SymbolIcon::pixmap(QStringLiteral("drop.fill"), chanceColor, 7, devicePixelRatioF()));
        rain->addWidget(drop);
        QLabel* percent = dashboardBodyLabel(
            QString::number(std::isfinite(chance) ? std::llround(chance) : 0) + QLatin1Char('%'), this, true, true);
        percent->setWordWrap(false);
        TabularDigits::apply(percent);
        setTextColor(percent, chanceColor);
        rain->addWidget(percent);
        cell->addLayout(rain);
        cell->setAlignment(rain, Qt::AlignHCenter);
        strip->addLayout(cell, 1);
    }
    column->addLayout(strip);
}

CalendarTileBody::CalendarTileBody(const DashboardTilePayload& payload, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = dashboardBodyColumn(this);
    column->setSpacing(10);
    const QList<DashboardCalendarEvent> events = payload.events.value_or(QList<DashboardCalendarEvent>());
    if (events.isEmpty()) {
        const QString text = payload.state == DashboardTileState::Empty ? QStringLiteral("Nothing on the calendar soon.")
                                                                        : payload.message.value_or(QStringLiteral("Calendar unavailable"));
        column->addWidget(dashboardBodyLabel(text, this, true, true));
        return;
    }
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor tertiary = withScaledAlpha(theme.ink.secondary, 0.7);
    for (const DashboardCalendarEvent& event : events.mid(0, 6)) {
        const bool next = event.isNext.value_or(false);
        auto* row = new QPushButton(this);
        row->setObjectName(QStringLiteral("CalendarEventRow"));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setToolTip(tr("Open in your calendar app"));
        row->setStyleSheet(QStringLiteral("#CalendarEventRow { border: none; border-radius: 10px; background: %1; }")
                               .arg(next ? withScaledAlpha(theme.status.info, 0.08).name(QColor::HexArgb)
                                         : QStringLiteral("transparent")));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 2, 8, 2);
        line->setSpacing(10);
        auto* badge = new QWidget(row);
        badge->setFixedWidth(34);
        auto* badgeColumn = new QVBoxLayout(badge);
        badgeColumn->setContentsMargins(0, 0, 0, 0);
        badgeColumn->setSpacing(2);
        const std::optional<QDateTime> start = event.start ? parseStrictDateTime(*event.start) : std::nullopt;
        if (start) {
            const QDateTime local = start->toLocalTime();
            QLabel* weekday = dashboardBodyLabel(QLocale().toString(local, QStringLiteral("ddd")).toUpper(), badge, true, true);
            weekday->setWordWrap(false);
            weekday->setAlignment(Qt::AlignHCenter);
            setTextColor(weekday, next ? theme.accent.base : withScaledAlpha(theme.ink.secondary, 0.7));
            QLabel* dayNumber = dashboardBodyLabel(QLocale().toString(local, QStringLiteral("d")), badge, !next, true);
            dayNumber->setFont(TabularDigits::font(KavoFonts::withPixelSize(dayNumber->font(), KavoFonts::kCaptionPixelSize, true)));
            dayNumber->setAlignment(Qt::AlignHCenter);
            badgeColumn->addWidget(weekday);
            badgeColumn->addWidget(dayNumber);
        }
        badgeColumn->addStretch(1);
        line->addWidget(badge, 0, Qt::AlignTop);
        auto* bar = new QWidget(row);
        bar->setFixedWidth(3);
        bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;")
                               .arg((next ? withScaledAlpha(theme.accent.base, 0.75) : withScaledAlpha(theme.ink.secondary, 0.25))
                                        .name(QColor::HexArgb)));
        line->addWidget(bar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        QLabel* title = dashboardBodyLabel(event.title, row);
        title->setFont(KavoFonts::withPixelSize(title->font(), KavoFonts::kSubheadlinePixelSize + 1, next));
        texts->addWidget(title);
        auto* detail = new QHBoxLayout;
        detail->setSpacing(6);
        if (event.relativeUntil && !event.relativeUntil->isEmpty())
            detail->addWidget(dashboardBodyLabel(*event.relativeUntil, row, true, true));
        QString when;
        if (start)
            when = QLocale().toString(start->toLocalTime().time(), QLocale::ShortFormat);
        else if (event.start)
            when = *event.start;
        if (!when.isEmpty()) {
            QLabel* time = dashboardBodyLabel(when, row, true, true);
            TabularDigits::apply(time);
            setTextColor(time, tertiary);
            detail->addWidget(time);
        }
        if (event.calendarName && !event.calendarName->isEmpty()) {
            QLabel* calendar = dashboardBodyLabel(*event.calendarName, row, true, true);
            calendar->setWordWrap(false);
            setTextColor(calendar, tertiary);
            detail->addWidget(calendar);
        }
        if (event.location && !event.location->isEmpty()) {
            auto* pin = new QLabel(row);
            pin->setPixmap(SymbolIcon::pixmap(QStringLiteral("mappin.and.ellipse"), tertiary, 9, devicePixelRatioF()));
            detail->addWidget(pin);
            QLabel* place = dashboardBodyLabel(*event.location, row, true, true);
            place->setWordWrap(false);
            setTextColor(place, tertiary);
            detail->addWidget(place);
        }
        detail->addStretch(1);
        texts->addLayout(detail);
        line->addLayout(texts, 1);
        for (QLabel* label : row->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A push button sizes itself by its own text; this one holds a layout.
        row->setMinimumHeight(line->sizeHint().height());
        connect(row, &QPushButton::clicked, this, [event] { openDashboardCalendarEvent(event); });
        column->addWidget(row);
    }
}

RemindersTileBody::RemindersTileBody(const DashboardTilePayload& payload, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = dashboardBodyColumn(this);
    column->setSpacing(8);
    const QList<DashboardReminderItem> items = payload.reminderItems.value_or(QList<DashboardReminderItem>());
    if (items.isEmpty()) {
        const QString text = payload.state == DashboardTileState::Empty ? QStringLiteral("No reminders due soon.")
                                                                        : payload.message.value_or(QStringLiteral("Reminders unavailable"));
        column->addWidget(dashboardBodyLabel(text, this, true, true));
        return;
    }
    const KavoTheme theme = ThemeLookup::currentTheme();
    for (const DashboardReminderItem& item : items.mid(0, 8)) {
        const bool urgent = item.urgency == QStringLiteral("high");
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("ReminderRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(QStringLiteral("#ReminderRow { border-radius: 10px; background: %1; }")
                               .arg(urgent ? withScaledAlpha(theme.status.warn, 0.06).name(QColor::HexArgb)
                                           : QStringLiteral("transparent")));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(10);
        auto* mark = new QLabel(row);
        const QColor markColor = urgent ? theme.status.warn : withScaledAlpha(theme.ink.secondary, 0.55);
        mark->setPixmap(SymbolIcon::pixmap(urgent ? QStringLiteral("exclamationmark.circle.fill") : QStringLiteral("circle"),
                                           markColor, 10, devicePixelRatioF()));
        mark->setContentsMargins(0, 3, 0, 0);
        line->addWidget(mark, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel* text = dashboardBodyLabel(item.text, row);
        text->setFont(KavoFonts::withPixelSize(text->font(), KavoFonts::kSubheadlinePixelSize + 1));
        texts->addWidget(text);
        if (urgent) {
            QLabel* badge = dashboardBodyLabel(tr("Needs attention"), row, false, true);
            badge->setObjectName(QStringLiteral("ReminderUrgentBadge"));
            badge->setWordWrap(false);
            badge->setFont(KavoFonts::withPixelSize(badge->font(), KavoFonts::kCaption2PixelSize, true));
            badge->setStyleSheet(QStringLiteral("#ReminderUrgentBadge { color: %1; background: %2; border-radius: 8px; padding: 2px 8px; }")
                                     .arg(theme.status.warn.name(QColor::HexArgb),
                                          withScaledAlpha(theme.status.warn, 0.14).name(QColor::HexArgb)));
            texts->addWidget(badge, 0, Qt::AlignLeft);
        }
        line->addLayout(texts, 1);
        column->addWidget(row);
    }
}

MarketsTileBody::MarketsTileBody(const DashboardTilePayload& payload, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = dashboardBodyColumn(this);
    column->setSpacing(4);
    const QList<DashboardMarketRow> rows = payload.rows.value_or(QList<DashboardMarketRow>());
    if (rows.isEmpty()) {
        column->addWidget(dashboardBodyLabel(tr("No market data."), this, true, true));
        return;
    }
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor primary = KavoSystemColors::primaryLabel(ThemeLookup::currentAppearance());
    for (qsizetype position = 0; position < rows.size(); ++position) {
        const DashboardMarketRow& market = rows.at(position);
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("MarketRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(QStringLiteral("#MarketRow { border-radius: 8px; background: %1; }")
                               .arg(position % 2 == 0 ? withScaledAlpha(primary, 0.03).name(QColor::HexArgb)
                                                      : QStringLiteral("transparent")));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 10, 6);
        if (market.symbol) {
            QLabel* symbol = dashboardBodyLabel(*market.symbol, row, true);
            QFont font = KavoFonts::monospaced();
            font.setPixelSize(KavoFonts::kCaptionPixelSize);
            font.setBold(true);
            symbol->setFont(font);
            symbol->setWordWrap(false);
            symbol->setFixedWidth(52);
            line->addWidget(symbol);
        }
        // A column narrower than the quote ends it with "…" rather than cutting it mid-figure.
        auto* quote = new ElidedLabel(market.line.value_or(QStringLiteral("\u2014")), row);
        setTextColor(quote, theme.ink.primary);
        quote->setFont(TabularDigits::font(KavoFonts::withPixelSize(quote->font(), KavoFonts::kSubheadlinePixelSize + 1)));
        quote->setObjectName(QStringLiteral("MarketLine"));
        line->addWidget(quote);
        line->addStretch(1);
        // The trend chip: exact "up" and "down" only.
        QString symbolName = QStringLiteral("minus");
        QColor chipColor = withScaledAlpha(theme.ink.secondary, 0.5);
        QString word;
        if (market.trend == QStringLiteral("up")) {
            symbolName = QStringLiteral("arrow.up.right");
            chipColor = theme.status.ok;
            word = tr("Up");
        } else if (market.trend == QStringLiteral("down")) {
            symbolName = QStringLiteral("arrow.down.right");
            chipColor = theme.status.block;
            word = tr("Down");
        }
        auto* chip = new QWidget(row);
        chip->setObjectName(QStringLiteral("MarketTrendChip"));
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setStyleSheet(QStringLiteral("#MarketTrendChip { border-radius: 9px; background: %1; }")
                                .arg(withScaledAlpha(chipColor, 0.12).name(QColor::HexArgb)));
        auto* chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(8, 4, 8, 4);
        chipRow->setSpacing(3);
        auto* arrow = new QLabel(chip);
        arrow->setPixmap(SymbolIcon::pixmap(symbolName, chipColor, 9, devicePixelRatioF()));
        chipRow->addWidget(arrow);
        if (!word.isEmpty()) {
            QLabel* wordLabel = dashboardBodyLabel(word, chip);
            wordLabel->setObjectName(QStringLiteral("MarketTrendWord"));
            wordLabel->setWordWrap(false);
            wordLabel->setFont(KavoFonts::withPixelSize(wordLabel->font(), KavoFonts::kCaption2PixelSize, true));
            setTextColor(wordLabel, chipColor);
            chipRow->addWidget(wordLabel);
        }
        line->addWidget(chip);
        column->addWidget(row);
    }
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
    column->setSpacing(0);
    const QList<DashboardNewsItem> items = payload.newsItems.value_or(QList<DashboardNewsItem>());
    if (items.isEmpty()) {
        column->addWidget(dashboardBodyLabel(payload.message.value_or(tr("No headlines right now.")), this, true, true));
        return;
    }
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QList<DashboardNewsItem> shown = items.mid(0, kDashboardBodyListLimit);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const DashboardNewsItem& item = shown.at(i);
        auto* entry = new QVBoxLayout;
        entry->setContentsMargins(0, 8, 0, 8);
        entry->setSpacing(6);
        QLabel* headline = dashboardBodyLabel(item.title, this);
        QFont font = KavoFonts::withPixelSize(headline->font(), KavoFonts::kSubheadlinePixelSize + 1);
        font.setWeight(QFont::Medium);
        headline->setFont(font);
        headline->setObjectName(QStringLiteral("NewsHeadline"));
        // Only http and https addresses become links; others stay plain text.
        if (isLinkableHeadline(item.url)) {
            headline->setCursor(Qt::PointingHandCursor);
            headline->setToolTip(*item.url);
            headline->setProperty("newsURL", *item.url);
            headline->installEventFilter(this);
        }
        entry->addWidget(headline);
        auto* source = new QHBoxLayout;
        source->setSpacing(8);
        if (item.domain && !item.domain->isEmpty()) {
            QLabel* domain = dashboardBodyLabel(*item.domain, this);
            domain->setObjectName(QStringLiteral("NewsDomainChip"));
            domain->setWordWrap(false);
            domain->setFont(KavoFonts::withPixelSize(domain->font(), KavoFonts::kCaption2PixelSize, true));
            domain->setStyleSheet(QStringLiteral("#NewsDomainChip { color: %1; background: %2; border-radius: 8px; padding: 3px 8px; }")
                                      .arg(withScaledAlpha(theme.status.info, 0.9).name(QColor::HexArgb),
                                           withScaledAlpha(theme.status.info, 0.12).name(QColor::HexArgb)));
            source->addWidget(domain);
        }
        if (item.ageDisplay && !item.ageDisplay->isEmpty()) {
            QLabel* age = dashboardBodyLabel(*item.ageDisplay, this, true, true);
            age->setWordWrap(false);
            setTextColor(age, withScaledAlpha(theme.ink.secondary, 0.7));
            source->addWidget(age);
        }
        source->addStretch(1);
        entry->addLayout(source);
        column->addLayout(entry);
        if (i + 1 < shown.size()) {
            auto* divider = new QFrame(this);
            divider->setFrameShape(QFrame::HLine);
            divider->setObjectName(QStringLiteral("NewsDivider"));
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                       .arg(withScaledAlpha(theme.surface.separator, 0.35).name(QColor::HexArgb)));
            column->addWidget(divider);
        }
    }
}

bool NewsTileBody::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const QString url = watched->property("newsURL").toString();
        if (!url.isEmpty() && isLinkableHeadline(url)) {
            MessageLinkOpener::open(QUrl(url));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

MemoryTileBody::MemoryTileBody(const DashboardTilePayload& payload, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = dashboardBodyColumn(this);
    if (!payload.preview || payload.preview->isEmpty()) {
        column->addWidget(dashboardBodyLabel(payload.message.value_or(tr("No memory snippet yet.")), this, true, true));
        return;
    }
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* quote = new QLabel(tr("“"), this);
    QFont serif(QStringLiteral("serif"));
    serif.setPixelSize(44);
    serif.setBold(true);
    quote->setFont(serif);
    setTextColor(quote, withScaledAlpha(theme.status.info, 0.12));
    quote->move(-4, -8);
    quote->adjustSize();
    quote->lower();
    column->setSpacing(8);
    QLabel* preview = dashboardBodyLabel(payload.preview->section(QLatin1Char('\n'), 0, 5), this);
    preview->setContentsMargins(12, 0, 0, 0);
    preview->setObjectName(QStringLiteral("MemoryPreview"));
    column->addWidget(preview);
    if (payload.source && !payload.source->isEmpty()) {
        auto* source = new QHBoxLayout;
        source->setContentsMargins(12, 0, 0, 0);
        source->setSpacing(6);
        const QColor tertiary = withScaledAlpha(theme.ink.secondary, 0.7);
        auto* brain = new QLabel(this);
        brain->setPixmap(SymbolIcon::pixmap(QStringLiteral("brain.head.profile"), tertiary, 10, devicePixelRatioF()));
        source->addWidget(brain);
        QLabel* text = dashboardBodyLabel(*payload.source, this, true, true);
        text->setWordWrap(false);
        setTextColor(text, tertiary);
        source->addWidget(text);
        source->addStretch(1);
        column->addLayout(source);
    }
}

QString SystemVitalsTileBody::processPercentText(std::optional<double> percent)
{
    if (!percent)
        return QStringLiteral("\u2014");
    return vitalsFormat("%.1f%%", *percent);
}

SystemVitalsTileBody::SystemVitalsTileBody(const DashboardTilePayload& payload, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = dashboardBodyColumn(this);
    column->setSpacing(12);
    if (!payload.systemVitals) {
        const QString text = payload.message ? *payload.message : tr("System vitals unavailable.");
        column->addWidget(dashboardBodyLabel(text, this, true, true));
        return;
    }
    const DashboardSystemVitals& vitals = *payload.systemVitals;
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor cpuTint = vitalsSeverityTint(vitalsSeverity(vitals.cpuPercent, VitalsFigure::Cpu), theme);
    const QColor gpuTint = vitalsSeverityTint(vitalsSeverity(vitals.gpuPercent, VitalsFigure::Gpu), theme);
    const QColor memoryTint = vitalsSeverityTint(vitalsSeverity(vitals.memoryPercent, VitalsFigure::Memory), theme);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(12);
    std::optional<QString> memoryDetail;
    if (vitals.memoryUsedGB && vitals.memoryTotalGB) {
        memoryDetail = vitalsFormat("%.0f / %.0f GB", *vitals.memoryUsedGB, *vitals.memoryTotalGB);
    }
    grid->addWidget(new ComputeMetricCell(vitals, cpuTint, gpuTint, this), 0, 0);
    grid->addWidget(new VitalsMetricCell(tr("RAM"), vitalsPercentText(vitals.memoryPercent), memoryDetail, memoryTint,
                                         vitals.history ? vitals.history->memory : std::nullopt, this),
                    0, 1);
    grid->addWidget(new DiskMetricCell(vitals, this), 1, 0);
    grid->addWidget(new NetworkMetricCell(vitals, this), 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    const QList<DashboardProcessRow> processes = vitals.processes.value_or(QList<DashboardProcessRow>());
    if (processes.isEmpty())
        return;
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                               .arg(withScaledAlpha(theme.surface.separator, 0.4).name(QColor::HexArgb)));
    column->addWidget(divider);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(5);
    const QColor tertiary = withScaledAlpha(theme.ink.secondary, 0.7);
    for (const DashboardProcessRow& process : processes) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* name = dashboardBodyLabel(process.name, this, false, true);
        name->setWordWrap(false);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(name, 1, Qt::AlignBaseline);
        row->addSpacing(8);
        QLabel* cpu = dashboardBodyLabel(processPercentText(process.cpuPercent) + tr(" CPU"), this, true, true);
        cpu->setWordWrap(false);
        TabularDigits::apply(cpu);
        row->addWidget(cpu, 0, Qt::AlignBaseline);
        QLabel* memory = dashboardBodyLabel(processPercentText(process.memoryPercent) + tr(" RAM"), this, true, true);
        memory->setWordWrap(false);
        TabularDigits::apply(memory);
        setTextColor(memory, tertiary);
        row->addWidget(memory, 0, Qt::AlignBaseline);
        rows->addLayout(row);
    }
    column->addLayout(rows);
}

namespace {

QLabel* metricCellLabel(const QString& text, QWidget* parent)
{
    QLabel* label = dashboardBodyLabel(text.toUpper(), parent, true, false);
    QFont font = KavoFonts::withPixelSize(label->font(), KavoFonts::kCaption2PixelSize);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setWordWrap(false);
    setTextColor(label, withScaledAlpha(ThemeLookup::currentTheme().ink.secondary, 0.7));
    return label;
}

QLabel* metricCellFigure(const QString& text, const QColor& color, QWidget* parent, int pixelSize = 20)
{
    QLabel* label = dashboardBodyLabel(text, parent);
    QFont font = KavoFonts::withPixelSize(label->font(), pixelSize);
    font.setWeight(QFont::Medium);
    label->setFont(TabularDigits::font(font));
    label->setWordWrap(false);
    setTextColor(label, color);
    return label;
}

QLabel* metricCellLine(const QString& text, const QColor& color, QWidget* parent, bool medium = false)
{
    QLabel* label = dashboardBodyLabel(text, parent);
    QFont font = KavoFonts::withPixelSize(label->font(), KavoFonts::kCaption2PixelSize);
    if (medium)
        font.setWeight(QFont::Medium);
    label->setFont(TabularDigits::font(font));
    label->setWordWrap(false);
    setTextColor(label, color);
    return label;
}

QWidget* metricCellSparkFrame(QWidget* chart)
{
    chart->setFixedHeight(28);
    chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return chart;
}

// Disk and network: only with both series, and one of them long enough.
QWidget* metricCellDualSparkline(const std::optional<DashboardSystemVitalsHistory>& history,
                                 std::optional<QList<double>> DashboardSystemVitalsHistory::*read,
                                 std::optional<QList<double>> DashboardSystemVitalsHistory::*write, QWidget* parent)
{
    if (!history || !((*history).*read) || !((*history).*write))
        return nullptr;
    const QList<double>& readSamples = *((*history).*read);
    const QList<double>& writeSamples = *((*history).*write);
    if (readSamples.size() < 2 && writeSamples.size() < 2)
        return nullptr;
    const KavoTheme theme = ThemeLookup::currentTheme();
    return metricCellSparkFrame(new VitalsDualSparkline(readSamples, writeSamples, withScaledAlpha(theme.status.info, 0.85),
                                                        withScaledAlpha(theme.status.ok, 0.8), parent));
}

} // namespace

ComputeMetricCell::ComputeMetricCell(const DashboardSystemVitals& vitals, const QColor& cpuTint, const QColor& gpuTint,
                                     QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(12);
    const auto addFigure = [this, figures](const QString& label, std::optional<double> percent, const QColor& tint, int size) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(2);
        stack->addWidget(metricCellLabel(label, this));
        stack->addWidget(metricCellFigure(vitalsPercentText(percent), tint, this, size));
        figures->addLayout(stack);
    };
    addFigure(tr("CPU"), vitals.cpuPercent, cpuTint, 20);
    if (vitals.gpuPercent)
        addFigure(tr("GPU"), vitals.gpuPercent, gpuTint, KavoFonts::kBodyPixelSize);
    figures->addStretch(1);
    column->addLayout(figures);
    if (vitals.history && vitals.history->cpu && vitals.history->cpu->size() >= 2)
        column->addWidget(metricCellSparkFrame(new VitalsDualSparkline(*vitals.history->cpu,
                                                                       vitals.history->gpu.value_or(QList<double>()),
                                                                       cpuTint, gpuTint, this)));
}

VitalsMetricCell::VitalsMetricCell(const QString& label, const QString& valueText, const std::optional<QString>& detail,
                                   const QColor& tint, const std::optional<QList<double>>& history, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(metricCellLabel(label, this));
    texts->addWidget(metricCellFigure(valueText, ThemeLookup::currentTheme().ink.primary, this));
    if (detail)
        texts->addWidget(metricCellLine(*detail, withScaledAlpha(ThemeLookup::currentTheme().ink.secondary, 0.7), this));
    row->addLayout(texts);
    if (history && history->size() >= 2)
        row->addWidget(metricCellSparkFrame(new VitalsSparkline(*history, tint, this)), 1, Qt::AlignVCenter);
    else
        row->addStretch(1);
}

DiskMetricCell::DiskMetricCell(const DashboardSystemVitals& vitals, QWidget* parent)
    : QWidget(parent)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* capacity = new QVBoxLayout;
    capacity->setSpacing(2);
    capacity->addWidget(metricCellLabel(tr("Disk"), this));
    capacity->addWidget(metricCellFigure(vitalsPercentText(vitals.diskPercent), theme.ink.primary, this));
    if (vitals.diskUsedGB && vitals.diskTotalGB)
        capacity->addWidget(metricCellLine(vitalsFormat("%.0f / %.0f GB", *vitals.diskUsedGB, *vitals.diskTotalGB),
                                           withScaledAlpha(theme.ink.secondary, 0.7), this));
    if (vitals.diskFreeGB)
        capacity->addWidget(metricCellLine(vitalsFormat("%.2f GB available", *vitals.diskFreeGB), theme.ink.secondary, this, true));
    row->addLayout(capacity);
    auto* io = new QVBoxLayout;
    io->setSpacing(4);
    io->addWidget(metricCellLabel(tr("I/O"), this));
    if (QWidget* chart = metricCellDualSparkline(vitals.history, &DashboardSystemVitalsHistory::diskReadKbps,
                                                 &DashboardSystemVitalsHistory::diskWriteKbps, this))
        io->addWidget(chart);
    io->addWidget(metricCellLine(QStringLiteral("↓") + vitalsRateText(vitals.diskReadKbps) + QStringLiteral(" ↑")
                                     + vitalsRateText(vitals.diskWriteKbps),
                                 theme.ink.secondary, this));
    row->addLayout(io, 1);
}

NetworkMetricCell::NetworkMetricCell(const DashboardSystemVitals& vitals, QWidget* parent)
    : QWidget(parent)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(metricCellLabel(tr("Network"), this));
    column->addWidget(metricCellFigure(QStringLiteral("↓") + vitalsRateText(vitals.networkDownKbps) + QStringLiteral(" ↑")
                                           + vitalsRateText(vitals.networkUpKbps),
                                       theme.ink.primary, this, 15));
    if (QWidget* chart = metricCellDualSparkline(vitals.history, &DashboardSystemVitalsHistory::netDownKbps,
                                                 &DashboardSystemVitalsHistory::netUpKbps, this))
        column->addWidget(chart);
}

GenericTileBody::GenericTileBody(const DashboardTilePayload& payload, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = dashboardBodyColumn(this);
    column->setSpacing(8);
    const bool ok = payload.state == DashboardTileState::Ok;
    if (payload.message && !payload.message->isEmpty() && !ok)
        column->addWidget(dashboardBodyLabel(*payload.message, this, true, true));
    const auto addBlock = [this, column](const QString& text) {
        QLabel* label = dashboardBodyLabel(text.section(QLatin1Char('\n'), 0, 7), this);
        label->setFont(KavoFonts::withPixelSize(label->font(), KavoFonts::kSubheadlinePixelSize + 1));
        column->addWidget(label);
    };
    const auto addLine = [this, column](const QString& text) {
        column->addWidget(dashboardBodyLabel(text.section(QLatin1Char('\n'), 0, 1), this, false, true));
    };
    const bool hasText = payload.text && !payload.text->isEmpty();
    const bool hasPreview = payload.preview && !payload.preview->isEmpty();
    if (hasText)
        addBlock(*payload.text);
    if (hasPreview)
        addBlock(*payload.preview);
    const QList<DashboardMarketRow> rows = payload.rows.value_or(QList<DashboardMarketRow>());
    for (const DashboardMarketRow& row : rows.mid(0, 8))
        addLine(row.line.value_or(row.symbol.value_or(QStringLiteral("\u2014"))));
    const QList<DashboardReminderItem> reminders = payload.reminderItems.value_or(QList<DashboardReminderItem>());
    for (const DashboardReminderItem& item : reminders.mid(0, 8))
        addLine(item.text);
    const QList<DashboardCalendarEvent> events = payload.events.value_or(QList<DashboardCalendarEvent>());
    for (const DashboardCalendarEvent& event : events.mid(0, 6))
        addLine(event.title);
    const bool newsEmpty = !payload.newsItems || payload.newsItems->isEmpty();
    if (ok && !hasText && !hasPreview && rows.isEmpty() && reminders.isEmpty() && newsEmpty && events.isEmpty())
        column->addWidget(dashboardBodyLabel(tr("Tile loaded."), this, true, true));
}
