#pragma once

#include "dashboard/DashboardViewModel.h"
#include "design/KavoTheme.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class DashboardCard;

// One dashboard tile: the entry turned into a card (title, subtitle, error, loading, retry,
// the calendar permission action, accent) with the body of the payload's kind.
class DashboardTileView : public QWidget
{
    Q_OBJECT
public:
    DashboardTileView(const DashboardViewModel::TileEntry& entry, std::function<void()> onRetry, QWidget* parent = nullptr);

    void setEntry(const DashboardViewModel::TileEntry& entry);
    const DashboardViewModel::TileEntry& entry() const { return m_entry; }
    DashboardCard* card() const { return m_card; }

    // The card's accent for a payload (none without one).
    static std::optional<QColor> dashboardTileAccent(const std::optional<DashboardTilePayload>& payload,
                                                     const KavoTheme& theme);

private:
    void apply(bool rebuildBody);

    DashboardViewModel::TileEntry m_entry;
    std::function<void()> m_onRetry;
    DashboardCard* m_card = nullptr;
};
