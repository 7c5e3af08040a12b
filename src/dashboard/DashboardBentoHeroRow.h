#pragma once

#include "dashboard/DashboardTilePayload.h"

#include <QPointer>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class ComputeVitalsGaugeCard;
class DashboardViewModel;
class DiskVitalsGaugeCard;
class NetworkVitalsGaugeCard;
class VitalsGaugeCard;
class DashboardWeatherHeroCard;
class QBoxLayout;
class QGridLayout;

// The dashboard's large cards: the four vitals gauges (a 2 × 2 grid when wide, one column when
// that grid would cut their texts, one row when narrow) and the weather card, as the host asks.
// A click on the compute, memory or disk gauge opens the top-processes popover; placeholders
// stand in while there are no vitals.
class DashboardBentoHeroRow : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        bool isWide = false;
        bool showVitals = true;
        bool showWeather = true;
        std::optional<int> weatherMinHeight;
        std::function<void()> onEditWeatherLocation;
    };

    DashboardBentoHeroRow(DashboardViewModel* viewModel, Options options, QWidget* parent = nullptr);

    // The weather card's minimum height: the given one, else 268 wide or 148 narrow.
    static int weatherCardMinHeight(const Options& options);
    // The wide block's columns of cards at `width`: two when two of the widest card fit, else one.
    static int vitalsColumnsFor(int width, int widestCard);
    int vitalsColumns() const { return m_vitalsColumns; }
    // Wide, as wide as two cards side by side need, whichever way they lie now: a host that can
    // give that room gets the grid back.
    QSize sizeHint() const override;

    bool showsVitalsPlaceholders() const { return m_placeholders; }
    DashboardWeatherHeroCard* weatherCard() const { return m_weatherCard; }
    QWidget* vitalsBlock() const { return m_vitals; }
    // The vitals block's gauges in reading order (none while it has no block).
    QList<QWidget*> gauges() const;
    // The open top-processes popover, if any.
    QWidget* processPopover() const { return m_popover; }
    void showProcesses();

signals:
    // A new vitals block is about to show, laid out as the row is now: a host that sizes the row
    // by what the block asks for does so here, so the block's cards are sized once.
    void vitalsBlockMade();

private:
    std::optional<DashboardSystemVitals> currentVitals() const;
    void vitalsChanged();
    // New figures into the cards on screen; false when the block must be made again.
    bool refreshVitals();
    void followVitalsInPopover();
    void rebuildVitals();
    void rebuildWeather();
    QWidget* makeVitalsBlock();
    // Every card asks for the widest width any card has asked for so far.
    void evenCardWidths();
    // The card width whose texts the grid keeps whole.
    int widestCardToFit() const;
    void placeCardsInGrid(QGridLayout* grid, int columns);
    void fitVitalsColumns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:

    QPointer<DashboardViewModel> m_viewModel;
    Options m_options;
    QBoxLayout* m_layout = nullptr;
    QWidget* m_vitals = nullptr;
    ComputeVitalsGaugeCard* m_compute = nullptr;
    VitalsGaugeCard* m_memory = nullptr;
    DiskVitalsGaugeCard* m_disk = nullptr;
    NetworkVitalsGaugeCard* m_network = nullptr;
    DashboardWeatherHeroCard* m_weatherCard = nullptr;
    QPointer<QWidget> m_popover;
    bool m_placeholders = false;
    int m_widestCard = 0;
    // The widest real card so far, placeholders left out.
    int m_widestShownCard = 0;
    int m_vitalsColumns = 2;
};
