#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class PluginStreamsLegendEntry;
class QPainter;

// The plug-in chart's legend row at the bottom of the chart: a marker and a label per series,
// labels cut with "..." from the longest down until the row fits, the row centred. A plain label
// is measured from its text line alone, and each label once; a label with markup is laid out as
// rich text.
class PluginStreamsLegend
{
public:
    struct Entry
    {
        QString label;
        QPen pen;     // the marker's outline
        QBrush brush; // the marker's fill
    };

    PluginStreamsLegend();
    ~PluginStreamsLegend();
    PluginStreamsLegend(const PluginStreamsLegend&) = delete;
    PluginStreamsLegend& operator=(const PluginStreamsLegend&) = delete;

    void setStyle(const QFont& font, const QColor& labelColor);
    void showEntries(const QList<Entry>& entries);
    // The height the row takes for its entries, with its margins; the margins alone without any.
    double rowHeight() const;
    // Lays the entries out in `area`, in the chart's coordinates.
    void setArea(const QRectF& area);
    QPointF pos() const { return m_area.topLeft(); }
    QRectF area() const { return m_area; }

    // The labels as shown (an empty one where not even "..." fits), for tests.
    QStringList shownLabels() const;
    // Each entry's place in the chart, for tests.
    QList<QRectF> entryRects() const;
    // Each entry's tool tip: the whole label where it is cut, else none.
    QStringList toolTips() const;
    // The tool tip of the entry at `point`, if any.
    QString toolTipAt(const QPointF& point) const;

    void paint(QPainter& painter) const;

    // The size a label takes: that of its text read as rich text in a document with the legend's
    // text margin.
    static QSizeF labelSize(const QFont& font, const QString& label);

private:
    // A label fitted into `maxWidth`: the label itself, or its longest start followed by "..."
    // that fits, or "..." when none does; `size` is the chosen text's.
    static QString fittedLabel(const QFont& font, const QString& label, double maxWidth, double maxHeight, QSizeF* size);
    void layoutEntries();

    QFont m_font;
    QColor m_labelColor;
    QList<Entry> m_entries;
    std::vector<std::unique_ptr<PluginStreamsLegendEntry>> m_items;
    QRectF m_area;
};
