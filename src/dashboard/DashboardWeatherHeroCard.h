#pragma once

#include "dashboard/DashboardTilePayload.h"
#include "design/KavoTheme.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

// The eight groups of WMO weather codes that choose the weather card's colours.
enum class DashboardWeatherCondition { Clear, MainlyClear, PartlyCloudy, Overcast, Fog, Rain, Snow, Thunderstorm };

DashboardWeatherCondition dashboardWeatherCondition(std::optional<qint64> code);

// The colours the full weather card is drawn with.
struct DashboardWeatherPalette
{
    QColor top;
    QColor middle;
    QColor bottom;
    QColor iconTint;
    QColor text;
    std::optional<QColor> glow;

    static DashboardWeatherPalette of(DashboardWeatherCondition condition, KavoAppearance appearance);
};

// A weather code drawn as its symbol.
class DashboardWeatherIcon : public QWidget
{
    Q_OBJECT
public:
    DashboardWeatherIcon(std::optional<qint64> code, int size, std::optional<QColor> tint, QWidget* parent = nullptr);

    static QString symbolName(std::optional<qint64> code);
    static QString accessibilityText(std::optional<qint64> code);
};

// The large weather card: a loading placeholder, an error panel, an empty panel asking for a
// place, or current conditions with a forecast strip over the weather's own gradient.
class DashboardWeatherHeroCard : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        std::optional<DashboardTilePayload> payload;
        bool isLoading = false;
        bool isStale = false;
        std::optional<QString> errorMessage;
        int minHeight = 148;
        std::function<void()> onRetry;
        std::function<void()> onEditLocation;
    };

    enum class Face { Loading, Error, Empty, Full };

    explicit DashboardWeatherHeroCard(Inputs inputs, QWidget* parent = nullptr);

    Face face() const { return m_face; }
    static Face faceFor(const Inputs& inputs);
    // "22°F", or "22°" without a unit suffix.
    static QString temperatureText(double temperature, const std::optional<QString>& unitSuffix);
    // "H 25°  L 13°" from the first forecast day when it has both figures.
    static std::optional<QString> highLowText(const DashboardTilePayload& payload);
    // What a screen reader hears for a day's high and low, and for a day of the forecast strip,
    // whose figures the screen explains only by their place.
    static QString highLowWords(const DashboardWeatherForecastDay& day);
    static QString forecastDayWords(const DashboardWeatherForecastDay& day);
    // The full card's context menu ("Change location…", "Refresh"), built as it would be shown.
    QMenu* makeContextMenu(QWidget* parent) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildLoading();
    void buildError();
    void buildEmpty();
    void buildFull();

    Inputs m_inputs;
    Face m_face;
    KavoAppearance m_appearance;
};
