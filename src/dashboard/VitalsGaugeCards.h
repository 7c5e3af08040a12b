#pragma once

#include "dashboard/DashboardLayerCache.h"
#include "dashboard/DashboardPaintAhead.h"
#include "design/KavoTheme.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QHBoxLayout;
class QLabel;
class QPainter;
class QVBoxLayout;

enum class VitalsGaugeStyle { Standard, Compact };

// The sizes one style gives a gauge card.
struct VitalsGaugeMetrics
{
    int cardHeight;
    int padding;
    int rowSpacing;
    int ringDiameter;
    qreal ringLineWidth;
    int percentPixelSize;
    int sparklineHeight;
    int diskSparklineHeight;
    int rateColumnWidth;

    static VitalsGaugeMetrics of(VitalsGaugeStyle style);
};

// Symbol, upper-cased title and a spacer: the first line of every gauge card.
class VitalsGaugeHeader : public QWidget
{
    Q_OBJECT
public:
    VitalsGaugeHeader(const QString& icon, const QString& title, const QColor& tint, QWidget* parent = nullptr);
};

// A ring filled clockwise from twelve o'clock to the percentage (0 to 100), with the figure and
// an optional caption inside.
class VitalsRingGauge : public QWidget
{
    Q_OBJECT
public:
    VitalsRingGauge(std::optional<double> percent, const QColor& accent, const QString& caption,
                    VitalsGaugeStyle style, std::optional<QColor> percentColor, QWidget* parent = nullptr);

    // The arc's share of a whole turn: the percentage clamped to 0…100, absent as 0.
    static double arcFraction(std::optional<double> percent);
    // A new reading in the same ring; a new arc is painted ahead on the thread pool.
    void setPercent(std::optional<double> percent);
    const DashboardPaintAheadPixels& paintAhead() const { return m_ahead; }
    DashboardPaintAheadPixels& paintAhead() { return m_ahead; }
    // Before its first paint: painted ahead over `backdrop`, its host's layer, with the ring at `at` on it.
    void prepareFirstPaintOn(DashboardPaintAheadPixels::Backdrop backdrop, QPoint at)
    {
        m_ahead.prepareOn(look(), std::move(backdrop), at, size());
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look
    {
        double fraction = 0;
        QColor accent;
        VitalsGaugeStyle style = VitalsGaugeStyle::Standard;
        KavoAppearance appearance = KavoAppearance::Light;
        QSize size;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    static void paintLook(QPainter& painter, const Look& look);
    void showFigure(std::optional<double> percent);

    QLabel* m_figure = nullptr;
    double m_fraction;
    QColor m_accent;
    VitalsGaugeStyle m_style;
    DashboardPaintAhead<Look> m_ahead{&VitalsRingGauge::paintLook};
};

// The frame every gauge card shares: fixed height, rounded washed background, accent border,
// shadow; a click (or Space or Return on its focus) calls the tap action when there is one.
class VitalsGaugeCardFrame : public QWidget
{
    Q_OBJECT
public:
    VitalsGaugeCardFrame(VitalsGaugeStyle style, QColor accent, QColor wash, std::function<void()> onTap,
                         QWidget* parent = nullptr);

    VitalsGaugeStyle style() const { return m_style; }
    bool isTappable() const { return bool(m_onTap); }
    // Labels and symbols drawn as neutral shapes (placeholders).
    void setRedacted(bool redacted);
    bool isRedacted() const { return m_redacted; }
    void setReduceTransparency(bool reduce);
    // The width the card asks for is at least `width`: the cards of one block ask alike, so
    // their layout shares the room evenly whatever figures they show.
    void setWidthHintFloor(int width);
    // The width the card's content asks for.
    int ownWidthHint() const { return QWidget::sizeHint().width(); }
    // Lays the card out at `size`, the size it is expected to get, and starts painting its layer
    // ahead and its charts and rings on it: a card that takes another's place has them painted
    // while the rest of the refresh makes the cards after it.
    void prepareFirstPaints(QSize size);
    QSize sizeHint() const override;

protected:
    QVBoxLayout* contentColumn() const { return m_column; }
    QHBoxLayout* addMiddleRow();
    QHBoxLayout* addBottomRow(int spacing);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Space, Return and Enter tap a gauge that opens something, as a click does.
    void keyPressEvent(QKeyEvent* event) override;
    void applyPulse(bool hot, const QColor& accent);
    // New samples for a chart of the dual kind (a clear spacer stays as it is).
    static void showSamplesChart(QWidget* chart, const std::optional<QList<double>>& read,
                                 const std::optional<QList<double>>& write);

private:
    // What the frame's layer shows, held by value so that it can be painted off the GUI thread.
    struct VitalsGaugeFrameLook
    {
        QRectF rect;
        QColor accent;
        QColor wash;
        bool reduceTransparency = false;
        KavoTheme theme;
        KavoAppearance appearance = KavoAppearance::Light;
    };
    // The layer of a card `size` large.
    DashboardLayerCache::Paint layerPaint(QSize size) const;
    // The layer and the charts and rings on it, painted ahead for the card at its size now.
    void startPaintsAhead();
    static void paintBackground(QPainter& painter, const VitalsGaugeFrameLook& look);

    VitalsGaugeStyle m_style;
    QColor m_accent;
    QColor m_wash;
    std::function<void()> m_onTap;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_redaction = nullptr;
    int m_widthHintFloor = 0;
    bool m_redacted = false;
    bool m_reduceTransparency = false;
    DashboardLayerCache m_background;
};

class ComputeVitalsGaugeCard : public VitalsGaugeCardFrame
{
    Q_OBJECT
public:
    struct Inputs
    {
        std::optional<double> cpuPercent;
        std::optional<double> gpuPercent;
        QColor cpuTint;
        QColor gpuTint;
        std::optional<QList<double>> cpuHistory;
        std::optional<QList<double>> gpuHistory;
        VitalsGaugeStyle style = VitalsGaugeStyle::Standard;
        std::function<void()> onTap;
    };
    explicit ComputeVitalsGaugeCard(const Inputs& inputs, QWidget* parent = nullptr);

    // Shows new figures in place; false (nothing changed) when they need another card: other
    // tints, style, rows, chart or pulse. The tap action stays the card's own.
    bool refresh(const Inputs& next);

    static QString accessibilityText(std::optional<double> cpuPercent, std::optional<double> gpuPercent);
    // Hot enough to pulse (before the reduce-motion check).
    static bool isHot(std::optional<double> cpuPercent, std::optional<double> gpuPercent);

private:
    Inputs m_inputs;
    VitalsRingGauge* m_ring = nullptr;
    QLabel* m_gpuFigure = nullptr;
    QWidget* m_chart = nullptr;
    QLabel* m_cpuLegend = nullptr;
    QLabel* m_gpuLegend = nullptr;
};

class NetworkVitalsGaugeCard : public VitalsGaugeCardFrame
{
    Q_OBJECT
public:
    struct Inputs
    {
        std::optional<double> downKbps;
        std::optional<double> upKbps;
        std::optional<QList<double>> downHistory;
        std::optional<QList<double>> upHistory;
        VitalsGaugeStyle style = VitalsGaugeStyle::Standard;
    };
    explicit NetworkVitalsGaugeCard(const Inputs& inputs, QWidget* parent = nullptr);

    // Shows new figures in place; false (nothing changed) when the chart comes or goes.
    bool refresh(const Inputs& next);

    static QString accessibilityText(std::optional<double> downKbps, std::optional<double> upKbps);

private:
    Inputs m_inputs;
    QLabel* m_down = nullptr;
    QLabel* m_up = nullptr;
    QWidget* m_chart = nullptr;
    QLabel* m_downLegend = nullptr;
    QLabel* m_upLegend = nullptr;
};

class DiskVitalsGaugeCard : public VitalsGaugeCardFrame
{
    Q_OBJECT
public:
    struct Inputs
    {
        std::optional<double> percent;
        QColor tint;
        std::optional<double> usedGB;
        std::optional<double> totalGB;
        std::optional<double> freeGB;
        std::optional<double> readKbps;
        std::optional<double> writeKbps;
        std::optional<QList<double>> readHistory;
        std::optional<QList<double>> writeHistory;
        VitalsGaugeStyle style = VitalsGaugeStyle::Standard;
        std::function<void()> onTap;
    };
    explicit DiskVitalsGaugeCard(const Inputs& inputs, QWidget* parent = nullptr);

    // Shows new figures in place; false (nothing changed) when they need another card.
    bool refresh(const Inputs& next);

    // "%.2f GB available" of the free space (given, else total − used, never below 0).
    static std::optional<QString> freeSpaceText(std::optional<double> usedGB, std::optional<double> totalGB,
                                                std::optional<double> freeGB);
    static QString accessibilityText(std::optional<double> percent, const std::optional<QString>& freeSpace);

private:
    Inputs m_inputs;
    VitalsRingGauge* m_ring = nullptr;
    QWidget* m_chart = nullptr;
    QLabel* m_read = nullptr;
    QLabel* m_write = nullptr;
    QLabel* m_free = nullptr;
    QLabel* m_total = nullptr;
};

class VitalsGaugeCard : public VitalsGaugeCardFrame
{
    Q_OBJECT
public:
    struct Inputs
    {
        QString label;
        QString icon;
        std::optional<double> percent;
        QColor tint;
        std::optional<QList<double>> history;
        std::optional<QString> detail;
        VitalsGaugeStyle style = VitalsGaugeStyle::Standard;
        std::function<void()> onTap;
    };
    explicit VitalsGaugeCard(const Inputs& inputs, QWidget* parent = nullptr);

    // Shows new figures in place; false (nothing changed) when they need another card.
    bool refresh(const Inputs& next);
    // Hot enough to pulse (before the reduce-motion check).
    static bool isHot(std::optional<double> percent);

private:
    Inputs m_inputs;
    VitalsRingGauge* m_ring = nullptr;
    QWidget* m_chart = nullptr;
    QLabel* m_detail = nullptr;
};
