#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QList>
#include <QMarginsF>
#include <QPen>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class PluginStreamsLegendEntry;
class QChart;

// The plug-in chart's legend row, laid out and drawn as Qt Charts lays out and draws a legend at
// the bottom of a chart (labels cut with "..." from the longest down until the row fits, the
// row centred), but measuring a plain label from its text line alone, and each label once: the
// chart's own legend lays every label it tries out as a rich-text document, about 5 ms for 20.
// It takes the place of a chart's own legend, which stays hidden.
class PluginStreamsLegend : public QGraphicsItem
{
public:
    struct Entry
    {
        QString label;
        QPen pen;     // the marker's outline
        QBrush brush; // the marker's fill
    };

    explicit PluginStreamsLegend(QChart* chart);
    ~PluginStreamsLegend() override;

    // Shows `entries` in the chart's legend font and label colour, in the place of the chart's
    // own legend, which is hidden.
    void showEntries(const QList<Entry>& entries);
    // Keeps the room the chart's own legend would take at its bottom free, with the chart's
    // bottom margin, and lays the entries out there. Again after the chart's size changes.
    void placeInChart();

    // The labels as shown (an empty one where not even "..." fits), for tests.
    QStringList shownLabels() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The size the chart gives a label: that of its text read as rich text in a document with
    // the chart's text margin.
    static QSizeF labelSize(const QFont& font, const QString& label);

private:
    // Labels as the chart's legend fits them into `maxWidth`: the label itself, or its longest
    // start followed by "..." that fits, or "..." when none does; `size` is the chosen text's.
    static QString fittedLabel(const QFont& font, const QString& label, double maxWidth, double maxHeight, QSizeF* size);
    // Lays the entries out in `area` (in the chart's coordinates) within `margins`, if either
    // changed; false if neither did.
    bool setArea(const QRectF& area, const QMarginsF& margins);
    bool placeArea();
    void layoutEntries();
    // The height the chart's legend would take: its entries' and its layout's margins.
    double rowHeight(const QMarginsF& margins) const;

    QChart* m_chart;

    QFont m_font;
    QColor m_labelColor;
    QList<Entry> m_entries;
    QList<PluginStreamsLegendEntry*> m_items; // children
    QRectF m_area;
    QMarginsF m_margins;
};
