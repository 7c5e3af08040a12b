#include "design/PolylineDrawing.h"
#include "design/ThemeLookup.h"
#include "settings/PluginDashboardViewModel.h"
#include "settings/PluginStreamsChart.h"
#include "settings/PluginStreamsLegend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QApplication>
#include <QJsonObject>
#include <QPainter>
#include <QStringList>
#include <QTest>
#include <QTextDocument>

#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

// Two jobs reporting two metrics each, one sample a second for a minute.
void pluginChartFeed(PluginDashboardViewModel& model)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<QJsonObject> events;
    for (const char* id : {"a", "b"}) {
        events.append(jsonObject(QByteArray("{\"event\":\"open\",\"stream_id\":\"") + id
                                 + "\",\"plugin_id\":\"p\",\"title\":\"Job " + id + "\"}"));
    }
    for (int i = 0; i < 60; ++i) {
        for (const char* id : {"a", "b"}) {
            const int offset = id[0] == 'a' ? 0 : 40;
            events.append(jsonObject(QByteArray("{\"event\":\"metrics\",\"stream_id\":\"") + id
                                     + "\",\"timestamp_ms\":" + QByteArray::number(now - (60 - i) * 1000)
                                     + ",\"data\":{\"metrics\":{\"fps\":" + QByteArray::number(offset + 20 + (i % 7) * 3)
                                     + "},\"progress_pct\":" + QByteArray::number(i * 100 / 60) + "}}"));
        }
    }
    model.handleEventBatch(events);
}

// Ten jobs whose frame rates jump across a narrow value axis, 240 samples each, with a steady
// progress inside the same band: every line crosses the whole plot at each sample.
void pluginChartSteepFeed(PluginDashboardViewModel& model)
{
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 1000;
    QList<QJsonObject> events;
    for (int stream = 0; stream < 10; ++stream) {
        events.append(QJsonObject{{QStringLiteral("event"), QStringLiteral("open")},
                                  {QStringLiteral("stream_id"), QStringLiteral("s%1").arg(stream)},
                                  {QStringLiteral("plugin_id"), QStringLiteral("p")},
                                  {QStringLiteral("title"), QStringLiteral("Job %1").arg(stream)}});
    }
    for (int i = 0; i < PluginDashboardViewModel::maxPointsPerSeries; ++i) {
        for (int stream = 0; stream < 10; ++stream) {
            const double fps = (i + stream) % 2 ? 30.0 - stream % 3 : 24.0 + stream % 3;
            events.append(QJsonObject{
                {QStringLiteral("event"), QStringLiteral("metrics")},
                {QStringLiteral("stream_id"), QStringLiteral("s%1").arg(stream)},
                {QStringLiteral("timestamp_ms"), start + i * 4},
                {QStringLiteral("data"), QJsonObject{{QStringLiteral("metrics"), QJsonObject{{QStringLiteral("fps"), fps}}},
                                                     {QStringLiteral("progress_pct"), 26.0 + stream * 0.2}}},
            });
        }
    }
    model.handleEventBatch(events);
}

// `line` stroked onto a transparent image, whole or in segments.
QImage pluginChartStroke(const QPolygonF& line, Qt::PenCapStyle cap, bool segments)
{
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black, 2);
    pen.setCapStyle(cap);
    painter.setPen(pen);
    if (segments)
        PolylineDrawing::drawSegments(painter, line);
    else
        painter.drawPolyline(line);
    return image;
}

// `count` zigzag lines of `points` points each, in several colours, over a 300 x 200 area.
QList<PluginStreamsChartLayer::Line> pluginChartLayerLines(int count, int points)
{
    QList<PluginStreamsChartLayer::Line> lines;
    for (int line = 0; line < count; ++line) {
        PluginStreamsChartLayer::Line drawn{QPen(QColor::fromHsv(line * 37 % 360, 200, 220), 2), {}};
        drawn.pen.setCapStyle(Qt::SquareCap);
        for (int i = 0; i < points; ++i)
            drawn.points.append(QPointF(20.3 + i * 280.0 / points, (i + line) % 2 ? 30.6 + line : 190.2 - line * 3));
        lines.append(drawn);
    }
    return lines;
}

// A chart of the steep feed's 20 series, shown and drawn.
struct PluginChartSteepRig
{
    PluginDashboardViewModel model;
    PluginStreamsChart chart{&model};
    QImage frame;

    PluginChartSteepRig()
    {
        pluginChartSteepFeed(model);
        chart.resize(800, 300);
        QSet<QString> ids;
        for (int stream = 0; stream < 10; ++stream)
            ids.insert(QStringLiteral("s%1").arg(stream));
        chart.setStreamIDs(ids);
        chart.show();
        frame = QImage(chart.size(), QImage::Format_ARGB32_Premultiplied);
    }

    void paint()
    {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        chart.render(&painter);
    }
};

// A legend of `labels` laid out across `width` pixels, markers in the light palette.
struct PluginLegendRig
{
    PluginStreamsLegend legend;

    PluginLegendRig(const QStringList& labels, int width)
    {
        legend.setStyle(QApplication::font(), Qt::black);
        QList<PluginStreamsLegend::Entry> entries;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const PluginChartSeriesLook look = pluginChartSeriesLook(PluginChartPalette::Light, int(i));
            entries.append({labels.at(i), look.markerPen, look.markerBrush});
        }
        legend.showEntries(entries);
        legend.setArea(QRectF(0, 100, width, legend.rowHeight()));
    }
};

} // namespace

// The plug-in jobs' chart: axes, legend and colours of its own, and the lines drawn over its plot
// area from the smoothed samples, thinned to the plot's pixel columns.
class TestPluginStreamsChart : public QObject
{
    Q_OBJECT

private slots:
    void pixelColumnsKeepWhatTheColumnShows_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("thinned");
        QTest::newRow("three points") << 3 << 100.0 << false;
        QTest::newRow("fewer than two a column") << 150 << 100.0 << false;
        QTest::newRow("ten thousand over 100 px") << 10000 << 100.0 << true;
        QTest::newRow("a thousand over 10 px") << 1000 << 10.0 << true;
    }

    void pixelColumnsKeepWhatTheColumnShows()
    {
        QFETCH(int, points);
        QFETCH(double, width);
        QFETCH(bool, thinned);
        QPolygonF line;
        for (int i = 0; i < points; ++i)
            line.append(QPointF(10 + width * i / points, 50 + 40 * std::sin(i * 0.37) + (i == points / 2 ? 300 : 0)));
        const QPolygonF kept = PolylineDrawing::pixelColumnPoints(line);
        if (!thinned) {
            QCOMPARE(kept, line);
            return;
        }
        QVERIFY(kept.size() <= 4 * (qsizetype(width) + 2));
        QCOMPARE(kept.first(), line.first());
        QCOMPARE(kept.last(), line.last());
        const auto byY = [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); };
        QCOMPARE(*std::min_element(kept.begin(), kept.end(), byY), *std::min_element(line.begin(), line.end(), byY));
        QCOMPARE(*std::max_element(kept.begin(), kept.end(), byY), *std::max_element(line.begin(), line.end(), byY));
        for (qsizetype i = 1; i < kept.size(); ++i)
            QVERIFY(kept.at(i).x() >= kept.at(i - 1).x());
    }

    // Segments cover what one stroke of the whole line covers, ends included; a joint only lacks
    // the bevel's sliver on its outer side.
    void segmentsCoverTheStroke_data()
    {
        QTest::addColumn<QPolygonF>("line");
        QTest::addColumn<int>("cap");
        QPolygonF jagged;
        for (int i = 0; i < 40; ++i)
            jagged.append(QPointF(10 + i * 2.5, i % 2 ? 15.3 : 104.6));
        QPolygonF curve;
        for (int i = 0; i < 60; ++i)
            curve.append(QPointF(5 + i * 1.8, 60 + 40 * std::sin(i * 0.21)));
        const QPolygonF corner{QPointF(20, 20), QPointF(90, 30), QPointF(40, 95)};
        QTest::newRow("steep, square ends") << jagged << int(Qt::SquareCap);
        QTest::newRow("curve, square ends") << curve << int(Qt::SquareCap);
        QTest::newRow("corner, square ends") << corner << int(Qt::SquareCap);
        QTest::newRow("corner, flat ends") << corner << int(Qt::FlatCap);
        QTest::newRow("one segment") << QPolygonF{QPointF(30, 30), QPointF(80, 70)} << int(Qt::SquareCap);
    }

    void segmentsCoverTheStroke()
    {
        QFETCH(QPolygonF, line);
        QFETCH(int, cap);
        const QImage stroke = pluginChartStroke(line, Qt::PenCapStyle(cap), false);
        const QImage segments = pluginChartStroke(line, Qt::PenCapStyle(cap), true);
        qint64 strokeInk = 0, segmentInk = 0;
        int far = 0;
        for (int y = 0; y < stroke.height(); ++y) {
            for (int x = 0; x < stroke.width(); ++x) {
                const int a = qAlpha(stroke.pixel(x, y));
                const int b = qAlpha(segments.pixel(x, y));
                strokeInk += a;
                segmentInk += b;
                far += std::abs(a - b) > 128 ? 1 : 0;
            }
        }
        QVERIFY(strokeInk > 0);
        // No pixel half covered by one and not by the other, beyond one in a joint or two.
        QVERIFY2(far <= std::max<qsizetype>(1, line.size() / 8), qPrintable(QString::number(far)));
        // The two rasterizers shade a slanted edge a little differently: a few per cent of ink.
        QVERIFY2(std::abs(segmentInk - strokeInk) < strokeInk / 16,
                 qPrintable(QStringLiteral("%1 against %2").arg(segmentInk).arg(strokeInk)));
    }

    // The legend's row holds every entry: labels whole where they fit, else cut with "..." (or
    // gone where not even that fits), centred when the row is narrower than the chart.
    void legendFitsItsRow_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("whole");
        QStringList twenty;
        for (int stream = 0; stream < 10; ++stream) {
            twenty.append(QStringLiteral("Job %1 · fps").arg(stream));
            twenty.append(QStringLiteral("Job %1 · progress_pct").arg(stream));
        }
        const QStringList four{QStringLiteral("Job a · fps"), QStringLiteral("Job a · progress_pct"),
                               QStringLiteral("Render · frames"), QStringLiteral("Upload · bytes_sent")};
        QTest::newRow("none") << QStringList() << 640 << true;
        QTest::newRow("four whole") << four << 640 << true;
        QTest::newRow("four cut") << four << 330 << false;
        QTest::newRow("twenty cut") << twenty << 800 << false;
        QTest::newRow("twenty, some cut to nothing") << twenty << 420 << false;
        QTest::newRow("odd widths") << QStringList{QStringLiteral("W"), QStringLiteral("iiii · l"), QStringLiteral("MMMMMMMM · WW")}
                                    << 231 << false;
        QTest::newRow("rich text and spaces")
            << QStringList{QStringLiteral("A &amp; B · <b>fps</b>"), QStringLiteral("two  spaces · x"), QStringLiteral("Job < 3 · y")}
            << 300 << true;
    }

    void legendFitsItsRow()
    {
        QFETCH(QStringList, labels);
        QFETCH(int, width);
        QFETCH(bool, whole);
        PluginLegendRig rig(labels, width);
        const QStringList shown = rig.legend.shownLabels();
        QCOMPARE(shown.size(), labels.size());
        if (whole)
            QCOMPARE(shown, labels);
        else
            QVERIFY(shown != labels);
        for (qsizetype i = 0; i < labels.size(); ++i)
            QVERIFY2(shown.at(i) == labels.at(i) || shown.at(i).isEmpty()
                         || (shown.at(i).endsWith(QStringLiteral("...")) && labels.at(i).startsWith(shown.at(i).chopped(3))),
                     qPrintable(shown.at(i)));
        const QList<QRectF> rects = rig.legend.entryRects();
        if (rects.isEmpty())
            return;
        const QRectF area = rig.legend.area();
        for (qsizetype i = 0; i < rects.size(); ++i) {
            QVERIFY(rects.at(i).top() >= area.top() && rects.at(i).bottom() <= area.bottom() + 0.5);
            if (i > 0)
                QVERIFY(rects.at(i).left() >= rects.at(i - 1).left());
        }
        if (whole) {
            // Centred on whole pixels.
            const double left = rects.first().left() - area.left();
            const double right = area.right() - rects.last().right();
            QVERIFY2(std::abs(left - right) <= 2 + 3 * rects.size(), qPrintable(QStringLiteral("%1 against %2").arg(left).arg(right)));
        }
        QImage image(width, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        rig.legend.paint(painter);
    }

    // A cut label keeps the whole one as its entry's tool tip; a whole one has none.
    void cutLabelsTellTheirWholeText()
    {
        const QStringList labels{QStringLiteral("Job a · fps"), QStringLiteral("A long job title · progress_pct")};
        PluginLegendRig rig(labels, 260);
        const QStringList shown = rig.legend.shownLabels();
        QCOMPARE(shown.first(), labels.first());
        QVERIFY(shown.last().endsWith(QStringLiteral("...")));
        QVERIFY(labels.last().startsWith(shown.last().chopped(3)));
        QCOMPARE(rig.legend.toolTips(), (QStringList{QString(), labels.last()}));
        const QList<QRectF> rects = rig.legend.entryRects();
        QCOMPARE(rig.legend.toolTipAt(rects.last().center()), labels.last());
        QCOMPARE(rig.legend.toolTipAt(rects.first().center()), QString());
    }

    // Plain labels are measured from their line alone, to the size a document gives them
    // (a last glyph that overhangs its advance included).
    void plainLabelsMeasureAsDocuments_data()
    {
        QTest::addColumn<QString>("label");
        QTest::newRow("series") << QStringLiteral("Job 10 · progress_pct");
        QTest::newRow("cut") << QStringLiteral("Job 1...");
        QTest::newRow("ellipsis") << QStringLiteral("...");
        QTest::newRow("empty") << QString();
        QTest::newRow("kerning pairs") << QStringLiteral("AVAWAY To Ty");
        QTest::newRow("overhanging end") << QStringLiteral("Wf");
        QTest::newRow("ligature") << QStringLiteral("ff");
        QTest::newRow("accents") << QStringLiteral("Café · déjà vu");
        QTest::newRow("entity") << QStringLiteral("A &amp; B");
        QTest::newRow("markup") << QStringLiteral("<i>slanted</i> · fps");
        QTest::newRow("double space") << QStringLiteral("a  b");
    }

    void plainLabelsMeasureAsDocuments()
    {
        QFETCH(QString, label);
        for (const int points : {7, 9, 12}) {
            QFont font = QApplication::font();
            font.setPointSize(points);
            QTextDocument document;
            document.setDocumentMargin(0.5);
            document.setDefaultFont(font);
            document.setHtml(label);
            QCOMPARE(PluginStreamsLegend::labelSize(font, label), document.size());
        }
    }

    // Each palette gives five colours of two-pixel lines, in turn; a marker is filled with its
    // line's colour.
    void seriesLooksRepeatTheirPalette_data()
    {
        QTest::addColumn<int>("palette");
        QTest::newRow("light") << int(PluginChartPalette::Light);
        QTest::newRow("dark") << int(PluginChartPalette::Dark);
    }

    void seriesLooksRepeatTheirPalette()
    {
        QFETCH(int, palette);
        QSet<QRgb> colours;
        for (int i = 0; i < 5; ++i) {
            const PluginChartSeriesLook look = pluginChartSeriesLook(PluginChartPalette(palette), i);
            QCOMPARE(look.line.widthF(), 2.0);
            QCOMPARE(look.markerBrush.color(), look.line.color());
            QCOMPARE(pluginChartSeriesLook(PluginChartPalette(palette), i + 5).line, look.line);
            colours.insert(look.line.color().rgb());
        }
        QCOMPARE(colours.size(), 5);
        QVERIFY(pluginChartSeriesLook(PluginChartPalette::Light, 0).line != pluginChartSeriesLook(PluginChartPalette::Dark, 0).line);
    }

    void smoothingFollowsThePixels()
    {
        QCOMPARE(PluginStreamsChart::smoothingSteps(240, 720), 1);
        QCOMPARE(PluginStreamsChart::smoothingSteps(60, 560), 2);
        QCOMPARE(PluginStreamsChart::smoothingSteps(5, 560), 8);
        QCOMPARE(PluginStreamsChart::smoothingSteps(2, 560), 1);
        QCOMPARE(PluginStreamsChart::smoothingSteps(60, 0), 1);
    }

    void linesFillThePlotArea_data()
    {
        addAppearanceRows();
    }

    void linesFillThePlotArea()
    {
        const RowAppearance appearance;
        PluginDashboardViewModel model;
        pluginChartFeed(model);
        PluginStreamsChart chart(&model);
        chart.resize(640, 300);
        chart.setStreamIDs({QStringLiteral("a"), QStringLiteral("b")});
        chart.show();
        chart.redrawNow();
        QTRY_VERIFY(!chart.plotArea().isEmpty());
        QCoreApplication::processEvents();

        const QStringList names{QStringLiteral("Job a · fps"), QStringLiteral("Job a · progress_pct"),
                                QStringLiteral("Job b · fps"), QStringLiteral("Job b · progress_pct")};
        QCOMPARE(chart.seriesNames(), names);
        QCOMPARE(chart.legend()->shownLabels().size(), names.size());
        // The axes' labels span the samples' times and values.
        QCOMPARE(chart.timeLabels().size(), 4);
        QCOMPARE(chart.valueLabels().size(), 5);
        QVERIFY(chart.valueLabels().first().toDouble() < 20 && chart.valueLabels().last().toDouble() > 77);
        QSet<QRgb> colours;
        for (int i = 0; i < names.size(); ++i) {
            const QPen pen = chart.seriesPen(names.at(i));
            QCOMPARE(pen, pluginChartSeriesLook(appearance.look() == KavoAppearance::Dark ? PluginChartPalette::Dark
                                                                                          : PluginChartPalette::Light,
                                                i)
                              .line);
            colours.insert(pen.color().rgb());
        }
        QCOMPARE(colours.size(), names.size());

        const QRectF plot = chart.plotArea();
        const QHash<QString, QPolygonF> lines = chart.drawnLines();
        QCOMPARE(lines.size(), names.size());
        for (const QString& name : names) {
            const QPolygonF& line = lines.value(name);
            // 60 samples, smoothed for the plot's width.
            QVERIFY(PluginStreamsChart::smoothingSteps(60, plot.width()) >= 2);
            QCOMPARE(line.size(), 59 * PluginStreamsChart::smoothingSteps(60, plot.width()) + 1);
            QVERIFY(std::abs(line.first().x() - plot.left()) < 0.5);
            QVERIFY(std::abs(line.last().x() - plot.right()) < 0.5);
        }
        // Every sample lies inside the plot (the value axis leaves a margin).
        for (const QString& name : names) {
            const QList<QPointF> samples = chart.seriesSamples(name);
            const QPolygonF& line = lines.value(name);
            const int steps = PluginStreamsChart::smoothingSteps(samples.size(), plot.width());
            for (qsizetype i = 0; i < samples.size(); ++i)
                QVERIFY(plot.adjusted(-0.5, -0.5, 0.5, 0.5).contains(line.at(i * steps)));
        }
        // A resize maps the lines to the new plot area.
        chart.resize(480, 260);
        QTRY_VERIFY(chart.plotArea() != plot);
        QTRY_VERIFY(std::abs(chart.drawnLines().value(names.first()).last().x() - chart.plotArea().right()) < 0.5);

        QImage shot(chart.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(ThemeLookup::currentTheme().surface.canvas);
        QPainter painter(&shot);
        chart.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        QVERIFY(shot.save(shotPath(QStringLiteral("plugin-streams-chart-") + appearance.suffix())));
    }

    // 20 series of 240 samples that cross the whole plot at every sample, redrawn and painted at
    // each new sample (the time a redraw takes is measured by bench/kavo_bench_plugin_dashboard).
    void steepRedrawStaysCheap()
    {
        PluginChartSteepRig rig;
        rig.chart.redrawNow();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.chart.seriesNames().size(), 20);
        rig.paint();
        for (int run = 0; run < 5; ++run) {
            // A new sample moves every line and the time axis.
            rig.model.handleEvent(QJsonObject{
                {QStringLiteral("event"), QStringLiteral("metrics")},
                {QStringLiteral("stream_id"), QStringLiteral("s0")},
                {QStringLiteral("data"), QJsonObject{{QStringLiteral("metrics"), QJsonObject{{QStringLiteral("fps"), 27.0}}}}},
            });
            rig.chart.redrawNow();
            QCoreApplication::sendPostedEvents();
            rig.paint();
            QCOMPARE(rig.chart.drawnLines().size(), 20);
        }
    }

    // The layer strokes the lines in groups into images of their own and lays them over each
    // other: what shows is what stroking every line in order on the device shows, but for a few
    // levels of rounding where lines cross.
    void layerLooksLikeDirectStrokes_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("one group") << 3 << 40 << 1.0 << QPointF();
        QTest::newRow("several groups") << 20 << 240 << 1.0 << QPointF();
        QTest::newRow("device pixel ratio 2") << 20 << 240 << 2.0 << QPointF();
        QTest::newRow("moved by a fraction") << 20 << 240 << 1.0 << QPointF(7.25, 3.5);
    }

    void layerLooksLikeDirectStrokes()
    {
        QFETCH(int, lines);
        QFETCH(int, points);
        QFETCH(double, ratio);
        QFETCH(QPointF, offset);
        const QList<PluginStreamsChartLayer::Line> drawn = pluginChartLayerLines(lines, points);
        const QRectF area(18.5, 25.25, 285, 170);
        const auto canvas = [&] {
            QImage image(QSize(340, 230) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(QColor(246, 244, 240));
            return image;
        };
        QImage direct = canvas();
        QImage layered = canvas();
        PluginStreamsChartLayer layer;
        {
            QPainter painter(&direct);
            painter.translate(offset);
            PluginStreamsChartLayer::strokeLines(painter, area, drawn, 0, drawn.size());
        }
        {
            QPainter painter(&layered);
            painter.translate(offset);
            layer.draw(painter, area, drawn);
        }
        QCOMPARE(layer.strokes(), 1);
        int differing = 0, worst = 0;
        for (int y = 0; y < direct.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(direct.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(layered.constScanLine(y));
            for (int x = 0; x < direct.width(); ++x) {
                const int gap = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                          std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
                differing += gap > 0 ? 1 : 0;
                worst = std::max(worst, gap);
            }
        }
        QVERIFY2(worst <= 8, qPrintable(QStringLiteral("%1 levels apart, %2 pixels").arg(worst).arg(differing)));
    }

    // The lines are stroked once per change of data or size; any other paint copies them.
    void repaintsReuseTheStrokedLines()
    {
        PluginChartSteepRig rig;
        rig.chart.redrawNow();
        QCoreApplication::sendPostedEvents();
        rig.paint();
        const int stroked = rig.chart.lineStrokes();
        QVERIFY(stroked >= 1);
        rig.paint();
        rig.paint();
        QCOMPARE(rig.chart.lineStrokes(), stroked);
        rig.model.handleEvent(QJsonObject{
            {QStringLiteral("event"), QStringLiteral("metrics")},
            {QStringLiteral("stream_id"), QStringLiteral("s3")},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("metrics"), QJsonObject{{QStringLiteral("fps"), 25.0}}}}},
        });
        rig.chart.redrawNow();
        QCoreApplication::sendPostedEvents();
        rig.paint();
        rig.paint();
        QCOMPARE(rig.chart.lineStrokes(), stroked + 1);
        rig.chart.resize(640, 280);
        QTRY_VERIFY(rig.chart.plotArea().right() < 640);
        rig.frame = QImage(rig.chart.size(), QImage::Format_ARGB32_Premultiplied);
        rig.paint();
        QCOMPARE(rig.chart.lineStrokes(), stroked + 2);
    }

    // A redraw that brings new series lays the chart and its legend out itself, once, so nothing
    // is left for the posted layout requests (which laid the legend out three times, fitting
    // every label each time).
    void newSeriesLaidOutWithinTheRedraw()
    {
        PluginChartSteepRig rig;
        rig.paint(); // shown empty first, as the plug-in home shows it
        QCOMPARE(rig.chart.legend()->shownLabels().size(), 0);
        rig.chart.redrawNow();
        rig.paint();
        QCOMPARE(rig.chart.legend()->shownLabels().size(), 20);
        const QPointF legend = rig.chart.legend()->pos();
        const QRectF plot = rig.chart.plotArea();
        QVERIFY(std::abs(rig.chart.drawnLines().value(QStringLiteral("Job 0 · fps")).first().x() - plot.left()) < 0.5);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.chart.legend()->pos(), legend);
        QCOMPARE(rig.chart.plotArea(), plot);
    }
};

KAVO_TEST(TestPluginStreamsChart)
#include "TestPluginStreamsChart.moc"
