#pragma once

#include "dashboard/DashboardTilePayload.h"

#include <QWidget>

// The processes the backend reported with the vitals, in its order, each with its CPU and memory
// share, then the RAM and disk totals.
class VitalsProcessPopover : public QWidget
{
    Q_OBJECT
public:
    explicit VitalsProcessPopover(const DashboardSystemVitals& vitals, QWidget* parent = nullptr);

    static QString cpuShareText(std::optional<double> percent);
    static QString memoryShareText(std::optional<double> percent);
    // "RAM 16 / 32 GB" / "Disk 400 / 500 GB"; nothing unless both figures are there.
    static std::optional<QString> ramLine(const DashboardSystemVitals& vitals);
    static std::optional<QString> diskLine(const DashboardSystemVitals& vitals);
};
