#include "dashboard/DashboardWeatherHeroCard.h"

#include "dashboard/DashboardCardShadow.h"
#include "dashboard/DashboardLinkButton.h"
#include "dashboard/DashboardReadableTile.h"
#include "design/BusyBar.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "design/WrappedTextLabel.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRadialGradient>
#include <QSize>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qreal kWeatherCardRadius = 16;
constexpr int kWeatherForecastDays = 7;

QColor weatherRGB(double r, double g, double b, double alpha = 1)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
}

QColor weatherWhite(double alpha = 1)
{
    return withAlpha(Qt::white, alpha);
}

// Rounded half away from zero; nothing for a value no whole number can hold.
std::optional<qint64> weatherRounded(std::optional<double> value)
{
    if (!value || !std::isfinite(*value) || std::fabs(*value) > 9.0e18)
        return std::nullopt;
    return std::llround(*value);
}

QLabel* weatherLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

// A wrapped line: laid out again with every refresh of the dashboard, it keeps its heights.
QLabel* weatherWrappedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new WrappedTextLabel(parent);
    label->setText(text);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

QFont weatherFont(const QWidget* widget, int pixelSize, QFont::Weight weight)
{
    QFont font = KavoFonts::withPixelSize(widget->font(), pixelSize);
    font.setWeight(weight);
    return font;
}

QPushButton* weatherLinkButton(const QString& title, const QFont& font, const QColor& color, QWidget* parent)
{
    QPushButton* button = makeDashboardLinkButton(title, parent);
    styleDashboardLinkButton(button, font, color);
    return button;
}

} // namespace

DashboardWeatherCondition dashboardWeatherCondition(std::optional<qint64> code)
{
    if (!code)
        return DashboardWeatherCondition::PartlyCloudy;
    switch (*code) {
    case 0: return DashboardWeatherCondition::Clear;
    case 1: return DashboardWeatherCondition::MainlyClear;
    case 3: return DashboardWeatherCondition::Overcast;
    case 45: case 48: return DashboardWeatherCondition::Fog;
    case 51: case 53: case 55: case 56: case 57: case 66: case 67:
    case 61: case 63: case 65: case 80: case 81: case 82: return DashboardWeatherCondition::Rain;
    case 71: case 73: case 75: case 77: case 85: case 86: return DashboardWeatherCondition::Snow;
    case 95: case 96: case 99: return DashboardWeatherCondition::Thunderstorm;
    default: return DashboardWeatherCondition::PartlyCloudy;
    }
}

DashboardWeatherPalette DashboardWeatherPalette::of(DashboardWeatherCondition condition, KavoAppearance appearance)
{
    const bool dark = appearance == KavoAppearance::Dark;
    switch (condition) {
    case DashboardWeatherCondition::Clear:
        return dark ? DashboardWeatherPalette{weatherRGB(0.14, 0.26, 0.48), weatherRGB(0.16, 0.30, 0.52), weatherRGB(0.18, 0.28, 0.44),
                                              weatherRGB(1, 0.86, 0.48), weatherWhite(), weatherRGB(1, 0.88, 0.55)}
                    : DashboardWeatherPalette{weatherRGB(0.56, 0.76, 0.94), weatherRGB(0.50, 0.70, 0.90), weatherRGB(0.42, 0.62, 0.84),
                                              weatherRGB(1, 0.88, 0.45), weatherWhite(), weatherRGB(1, 0.93, 0.68)};
    case DashboardWeatherCondition::MainlyClear:
        return dark ? DashboardWeatherPalette{weatherRGB(0.16, 0.28, 0.46), weatherRGB(0.18, 0.30, 0.48), weatherRGB(0.20, 0.30, 0.42),
                                              weatherRGB(1, 0.86, 0.50), weatherWhite(), weatherRGB(1, 0.90, 0.60, 0.70)}
                    : DashboardWeatherPalette{weatherRGB(0.54, 0.72, 0.90), weatherRGB(0.50, 0.66, 0.84), weatherRGB(0.46, 0.60, 0.76),
                                              weatherRGB(1, 0.88, 0.48), weatherWhite(), weatherRGB(1, 0.92, 0.72, 0.65)};
    case DashboardWeatherCondition::PartlyCloudy:
        return dark ? DashboardWeatherPalette{weatherRGB(0.18, 0.24, 0.34), weatherRGB(0.22, 0.28, 0.36), weatherRGB(0.24, 0.30, 0.38),
                                              weatherWhite(0.88), weatherWhite(), std::nullopt}
                    : DashboardWeatherPalette{weatherRGB(0.58, 0.66, 0.76), weatherRGB(0.54, 0.62, 0.72), weatherRGB(0.50, 0.58, 0.68),
                                              weatherWhite(0.92), weatherWhite(), weatherRGB(0.92, 0.94, 0.98, 0.35)};
    case DashboardWeatherCondition::Overcast:
    case DashboardWeatherCondition::Fog:
        return dark ? DashboardWeatherPalette{weatherRGB(0.20, 0.24, 0.30), weatherRGB(0.24, 0.28, 0.34), weatherRGB(0.26, 0.30, 0.36),
                                              weatherWhite(0.82), weatherWhite(), std::nullopt}
                    : DashboardWeatherPalette{weatherRGB(0.62, 0.66, 0.72), weatherRGB(0.58, 0.62, 0.68), weatherRGB(0.54, 0.58, 0.64),
                                              weatherWhite(0.88), weatherWhite(), std::nullopt};
    case DashboardWeatherCondition::Rain:
        return dark ? DashboardWeatherPalette{weatherRGB(0.12, 0.20, 0.32), weatherRGB(0.14, 0.24, 0.36), weatherRGB(0.16, 0.26, 0.38),
                                              weatherRGB(0.72, 0.88, 1), weatherWhite(), std::nullopt}
                    : DashboardWeatherPalette{weatherRGB(0.44, 0.54, 0.66), weatherRGB(0.40, 0.50, 0.62), weatherRGB(0.36, 0.46, 0.58),
                                              weatherRGB(0.75, 0.90, 1), weatherWhite(), std::nullopt};
    case DashboardWeatherCondition::Snow:
        return dark ? DashboardWeatherPalette{weatherRGB(0.18, 0.24, 0.34), weatherRGB(0.22, 0.30, 0.40), weatherRGB(0.26, 0.34, 0.44),
                                              weatherWhite(0.94), weatherWhite(), weatherWhite(0.12)}
                    : DashboardWeatherPalette{weatherRGB(0.68, 0.76, 0.86), weatherRGB(0.74, 0.80, 0.88), weatherRGB(0.80, 0.86, 0.92),
                                              weatherWhite(), weatherRGB(0.18, 0.26, 0.38), weatherWhite(0.45)};
    case DashboardWeatherCondition::Thunderstorm:
        return dark ? DashboardWeatherPalette{weatherRGB(0.14, 0.12, 0.26), weatherRGB(0.20, 0.16, 0.34), weatherRGB(0.24, 0.18, 0.38),
                                              weatherRGB(1, 0.82, 0.35), weatherWhite(), weatherRGB(0.55, 0.40, 0.75, 0.35)}
                    : DashboardWeatherPalette{weatherRGB(0.38, 0.34, 0.52), weatherRGB(0.42, 0.36, 0.56), weatherRGB(0.46, 0.38, 0.58),
                                              weatherRGB(1, 0.84, 0.38), weatherWhite(), weatherRGB(0.55, 0.42, 0.72, 0.28)};
    }
    return of(DashboardWeatherCondition::PartlyCloudy, appearance);
}

QString DashboardWeatherIcon::symbolName(std::optional<qint64> code)
{
    if (!code)
        return QStringLiteral("cloud.sun.fill");
    switch (*code) {
    case 0: return QStringLiteral("sun.max.fill");
    case 1: return QStringLiteral("sun.max");
    case 3: return QStringLiteral("cloud.fill");
    case 45: case 48: return QStringLiteral("cloud.fog.fill");
    case 51: case 53: case 55: return QStringLiteral("cloud.drizzle.fill");
    case 56: case 57: case 66: case 67: return QStringLiteral("cloud.sleet.fill");
    case 61: case 63: case 65: return QStringLiteral("cloud.rain.fill");
    case 80: case 81: case 82: return QStringLiteral("cloud.heavyrain.fill");
    case 71: case 73: case 75: case 77: case 85: case 86: return QStringLiteral("cloud.snow.fill");
    case 95: case 96: case 99: return QStringLiteral("cloud.bolt.rain.fill");
    default: return QStringLiteral("cloud.sun.fill");
    }
}

QString DashboardWeatherIcon::accessibilityText(std::optional<qint64> code)
{
    if (!code)
        return tr("Weather");
    return tr("Weather code ") + QString::number(*code);
}

DashboardWeatherIcon::DashboardWeatherIcon(std::optional<qint64> code, int size, std::optional<QColor> tint, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* glyph = new QLabel(this);
    const QColor color = tint.value_or(ThemeLookup::currentTheme().ink.primary);
    glyph->setPixmap(SymbolIcon::pixmap(symbolName(code), color, size, devicePixelRatioF()));
    glyph->setFixedSize(size, size);
    layout->addWidget(glyph);
    setFixedSize(size, size);
    setAccessibleName(accessibilityText(code));
    glyph->setAccessibleName(accessibleName());
}

DashboardWeatherHeroCard::Face DashboardWeatherHeroCard::faceFor(const Inputs& inputs)
{
    if (inputs.isLoading)
        return Face::Loading;
    if (inputs.errorMessage && !inputs.errorMessage->isEmpty())
        return Face::Error;
    if (!inputs.payload)
        return Face::Loading;
    if (inputs.payload->state == DashboardTileState::Empty)
        return Face::Empty;
    return Face::Full;
}

QString DashboardWeatherHeroCard::temperatureText(double temperature, const std::optional<QString>& unitSuffix)
{
    const std::optional<qint64> rounded = weatherRounded(temperature);
    if (!rounded)
        return QStringLiteral("\u2014");
    return QString::number(*rounded) + unitSuffix.value_or(QStringLiteral("°"));
}

std::optional<QString> DashboardWeatherHeroCard::highLowText(const DashboardTilePayload& payload)
{
    if (!payload.forecast || payload.forecast->isEmpty())
        return std::nullopt;
    const DashboardWeatherForecastDay& today = payload.forecast->first();
    const std::optional<qint64> high = weatherRounded(today.high);
    const std::optional<qint64> low = weatherRounded(today.low);
    if (!high || !low)
        return std::nullopt;
    return QStringLiteral("H %1°  L %2°").arg(*high).arg(*low);
}

QString DashboardWeatherHeroCard::highLowWords(const DashboardWeatherForecastDay& day)
{
    const std::optional<qint64> high = weatherRounded(day.high);
    const std::optional<qint64> low = weatherRounded(day.low);
    if (!high || !low)
        return QString();
    return tr("high %1°, low %2°").arg(*high).arg(*low);
}

QString DashboardWeatherHeroCard::forecastDayWords(const DashboardWeatherForecastDay& day)
{
    QStringList words{day.label.value_or(QStringLiteral("\u2014"))};
    const QString highLow = highLowWords(day);
    if (!highLow.isEmpty())
        words << highLow;
    const qint64 chance = weatherRounded(day.precipitationProbabilityMax).value_or(0);
    words << tr("%1% chance of precipitation").arg(chance);
    return words.join(QStringLiteral(", "));
}

DashboardWeatherHeroCard::DashboardWeatherHeroCard(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_face(faceFor(m_inputs))
    , m_appearance(ThemeLookup::currentAppearance())
{
    setObjectName(QStringLiteral("DashboardWeatherHeroCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumHeight(m_inputs.minHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(tr("Weather"));
    DashboardReadableTile::attach(this, int(kWeatherCardRadius));
    auto* shadow = new DashboardCardShadow(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 4);
    shadow->setColor(withAlpha(Qt::black, m_appearance == KavoAppearance::Dark ? 0.35 : 0.10));
    setGraphicsEffect(shadow);
    switch (m_face) {
    case Face::Loading: buildLoading(); break;
    case Face::Error: buildError(); break;
    case Face::Empty: buildEmpty(); break;
    case Face::Full: buildFull(); break;
    }
    // At least the host's height, and never less than the face's own content needs.
    if (layout())
        setMinimumHeight(std::max(m_inputs.minHeight, layout()->minimumSize().height()));
}

void DashboardWeatherHeroCard::buildLoading()
{
    auto* layout = new QVBoxLayout(this);
    auto* progress = makeBusyBar(QSize(64, 6), this);
    layout->addWidget(progress, 0, Qt::AlignCenter);
}

void DashboardWeatherHeroCard::buildError()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(weatherLabel(tr("Forecast"), weatherFont(this, KavoFonts::kSubheadlinePixelSize + 1, QFont::DemiBold),
                                   theme.ink.primary, this));
    QLabel* message = weatherWrappedLabel(*m_inputs.errorMessage, KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize),
                                          theme.ink.secondary, this);
    layout->addWidget(message);
    if (m_inputs.onRetry) {
        QPushButton* retry = weatherLinkButton(tr("Retry"), KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize),
                                               theme.accent.base, this);
        retry->setAccessibleName(tr("Retry the forecast"));
        connect(retry, &QPushButton::clicked, this, [action = m_inputs.onRetry] { action(); });
        layout->addWidget(retry, 0, Qt::AlignLeft);
    }
    layout->addStretch(1);
}

void DashboardWeatherHeroCard::buildEmpty()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(weatherLabel(tr("Forecast"), weatherFont(this, KavoFonts::kSubheadlinePixelSize + 1, QFont::DemiBold),
                                   theme.ink.primary, this));
    const QString text = m_inputs.payload->message ? *m_inputs.payload->message : tr("Set your location to see weather here.");
    QLabel* message =
        weatherWrappedLabel(text, KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize), theme.ink.secondary, this);
    layout->addWidget(message);
    if (m_inputs.onEditLocation) {
        QPushButton* set = weatherLinkButton(tr("Set location…"), KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize, true),
                                             theme.accent.base, this);
        connect(set, &QPushButton::clicked, this, [action = m_inputs.onEditLocation] { action(); });
        layout->addWidget(set, 0, Qt::AlignLeft);
    }
    layout->addStretch(1);
}

void DashboardWeatherHeroCard::buildFull()
{
    const DashboardTilePayload& payload = *m_inputs.payload;
    const DashboardWeatherPalette palette = DashboardWeatherPalette::of(dashboardWeatherCondition(payload.weatherCode), m_appearance);
    const QColor text = palette.text;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    column->addStretch(1);

    auto* locationRow = new QHBoxLayout;
    locationRow->setSpacing(6);
    const QColor locationColor = withScaledAlpha(text, 0.8);
    auto* pin = new QLabel(this);
    pin->setPixmap(SymbolIcon::pixmap(QStringLiteral("location.fill"), locationColor, 10, devicePixelRatioF()));
    locationRow->addWidget(pin);
    QLabel* place = weatherLabel(payload.location.value_or(tr("Forecast")),
                                 weatherFont(this, KavoFonts::kCaptionPixelSize, QFont::DemiBold), locationColor, this);
    place->setObjectName(QStringLiteral("WeatherLocation"));
    locationRow->addWidget(place);
    QLabel* now = weatherLabel(tr("· NOW"), weatherFont(this, KavoFonts::kCaption2PixelSize, QFont::Medium),
                               withScaledAlpha(locationColor, 0.75), this);
    DashboardReadableTile::readAs(now, tr("now"));
    locationRow->addWidget(now);
    locationRow->addStretch(1);
    column->addLayout(locationRow);

    auto* current = new QHBoxLayout;
    current->setSpacing(16);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(4);
    if (payload.temperature) {
        QFont big = weatherFont(this, 44, QFont::Thin);
        QLabel* temperature = weatherLabel(temperatureText(*payload.temperature, payload.unitSuffix), big, text, this);
        temperature->setObjectName(QStringLiteral("WeatherTemperature"));
        figures->addWidget(temperature);
    }
    QString conditions = QStringLiteral("\u2014");
    if (payload.conditions)
        conditions = *payload.conditions;
    else if (payload.summary)
        conditions = *payload.summary;
    QLabel* conditionsLabel = weatherWrappedLabel(
        conditions, weatherFont(this, KavoFonts::kSubheadlinePixelSize + 1, QFont::Medium), withScaledAlpha(text, 0.88), this);
    conditionsLabel->setObjectName(QStringLiteral("WeatherConditions"));
    figures->addWidget(conditionsLabel);
    if (const std::optional<QString> highLow = highLowText(payload)) {
        QLabel* range = weatherLabel(*highLow, weatherFont(this, KavoFonts::kCaptionPixelSize, QFont::Normal),
                                     withScaledAlpha(text, 0.72), this);
        range->setObjectName(QStringLiteral("WeatherHighLow"));
        DashboardReadableTile::readAs(range, highLowWords(payload.forecast->first()));
        figures->addWidget(range);
    }
    current->addLayout(figures, 1);
    current->addSpacing(8);
    auto* iconBox = new QVBoxLayout;
    iconBox->setContentsMargins(0, 4, 0, 0);
    iconBox->addWidget(new DashboardWeatherIcon(payload.weatherCode, 52, palette.iconTint, this));
    iconBox->addStretch(1);
    current->addLayout(iconBox);
    column->addLayout(current);

    const QList<DashboardWeatherForecastDay> days = payload.forecast.value_or(QList<DashboardWeatherForecastDay>());
    if (!days.isEmpty()) {
        auto* strip = new QHBoxLayout;
        strip->setSpacing(0);
        strip->setContentsMargins(0, 4, 0, 0);
        for (const DashboardWeatherForecastDay& day : days.mid(0, kWeatherForecastDays)) {
            auto* cell = new QWidget(this);
            cell->setObjectName(QStringLiteral("WeatherForecastDay"));
            auto* dayColumn = new QVBoxLayout(cell);
            dayColumn->setContentsMargins(0, 0, 0, 0);
            dayColumn->setSpacing(5);
            const auto centred = [dayColumn](QWidget* widget) { dayColumn->addWidget(widget, 0, Qt::AlignHCenter); };
            centred(weatherLabel(day.label.value_or(QStringLiteral("\u2014")),
                                 weatherFont(cell, KavoFonts::kCaption2PixelSize, QFont::Medium), withScaledAlpha(text, 0.75), cell));
            centred(new DashboardWeatherIcon(day.weatherCode, 18, withScaledAlpha(text, 0.92), cell));
            const std::optional<qint64> high = weatherRounded(day.high);
            const std::optional<qint64> low = weatherRounded(day.low);
            if (high && low) {
                centred(weatherLabel(QString::number(*high) + QStringLiteral("°"),
                                     weatherFont(cell, KavoFonts::kCaptionPixelSize, QFont::DemiBold), text, cell));
                centred(weatherLabel(QString::number(*low) + QStringLiteral("°"),
                                     weatherFont(cell, KavoFonts::kCaption2PixelSize, QFont::Normal),
                                     withScaledAlpha(text, 0.65), cell));
            }
            const qint64 chance = weatherRounded(day.precipitationProbabilityMax).value_or(0);
            const QColor chanceColor = withScaledAlpha(text, chance > 0 ? 0.8 : 0.45);
            auto* rain = new QWidget(cell);
            auto* rainRow = new QHBoxLayout(rain);
            rainRow->setContentsMargins(0, 0, 0, 0);
            rainRow->setSpacing(2);
            auto* drop = new QLabel(rain);
            drop->setPixmap(SymbolIcon::pixmap(QStringLiteral("drop.fill"), chanceColor, 7, devicePixelRatioF()));
            rainRow->addWidget(drop);
            QLabel* chanceLabel = weatherLabel(QString::number(chance) + QLatin1Char('%'),
                                               weatherFont(rain, KavoFonts::kCaption2PixelSize, QFont::Normal), chanceColor, rain);
            chanceLabel->setObjectName(QStringLiteral("WeatherPrecipitation"));
            rainRow->addWidget(chanceLabel);
            centred(rain);
            DashboardReadableTile::readAs(cell, forecastDayWords(day));
            strip->addWidget(cell, 1);
        }
        column->addLayout(strip);
    }
    column->addStretch(1);
}

QMenu* DashboardWeatherHeroCard::makeContextMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    if (m_face != Face::Full)
        return menu;
    if (m_inputs.onEditLocation)
        menu->addAction(tr("Change location…"), menu, [action = m_inputs.onEditLocation] { action(); });
    if (m_inputs.onRetry)
        menu->addAction(tr("Refresh"), menu, [action = m_inputs.onRetry] { action(); });
    return menu;
}

void DashboardWeatherHeroCard::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu(this);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void DashboardWeatherHeroCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = m_appearance == KavoAppearance::Dark;
    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, kWeatherCardRadius, kWeatherCardRadius);
    painter.setClipPath(shape);
    const QColor primary = KavoSystemColors::primaryLabel(m_appearance);
    switch (m_face) {
    case Face::Loading:
        painter.fillPath(shape, withScaledAlpha(primary, 0.04));
        return;
    case Face::Error:
        painter.fillPath(shape, withScaledAlpha(primary, 0.05));
        return;
    case Face::Empty: {
        QLinearGradient wash(bounds.topLeft(), bounds.bottomRight());
        wash.setColorAt(0, withScaledAlpha(ThemeLookup::currentTheme().accent.base, 0.25));
        wash.setColorAt(1, withScaledAlpha(primary, 0.08));
        painter.fillPath(shape, wash);
        return;
    }
    case Face::Full:
        break;
    }
    const DashboardWeatherPalette palette =
        DashboardWeatherPalette::of(dashboardWeatherCondition(m_inputs.payload->weatherCode), m_appearance);
    QLinearGradient sky(bounds.topLeft(), bounds.bottomLeft());
    sky.setColorAt(0, palette.top);
    sky.setColorAt(0.48, palette.middle);
    sky.setColorAt(1, palette.bottom);
    painter.fillPath(shape, sky);
    if (palette.glow) {
        const QPointF centre(bounds.left() + bounds.width() * 0.82, bounds.top() + bounds.height() * 0.12);
        QRadialGradient glow(centre, 150);
        glow.setColorAt(4.0 / 150.0, withScaledAlpha(*palette.glow, dark ? 0.22 : 0.30));
        glow.setColorAt(0.5, withScaledAlpha(*palette.glow, 0.06));
        glow.setColorAt(1, Qt::transparent);
        painter.fillPath(shape, glow);
    }
    QLinearGradient sheen(bounds.topLeft(), QPointF(bounds.left() + bounds.width() * 0.5, bounds.top() + bounds.height() * 0.35));
    sheen.setColorAt(0, weatherWhite(dark ? 0.04 : 0.10));
    sheen.setColorAt(1, Qt::transparent);
    painter.fillPath(shape, sheen);
}
