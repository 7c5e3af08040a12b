#include "design/PolylineDrawing.h"
#include "settings/PluginDashboardViewModel.h"
#include "settings/PluginStreamsChart.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QJsonObject>
#include <QPainter>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>

#include <algorithm>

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

} // namespace

// The plug-in jobs' chart: Qt Charts keeps the axes, legend and colours, and the lines are
// drawn over its plot area from the smoothed samples, thinned to the plot's pixel columns.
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
        QTRY_VERIFY(!chart.chart()->plotArea().isEmpty());
        QCoreApplication::processEvents();

        const QStringList names{QStringLiteral("Job a · fps"), QStringLiteral("Job a · progress_pct"),
                                QStringLiteral("Job b · fps"), QStringLiteral("Job b · progress_pct")};
        QCOMPARE(chart.seriesNames(), names);
        // The chart's series stay empty: they only carry the legend and the colours.
        QCOMPARE(chart.chart()->series().size(), names.size());
        QCOMPARE(chart.chart()->legend()->markers().size(), names.size());
        QSet<QRgb> colours;
        for (QAbstractSeries* series : chart.chart()->series()) {
            QCOMPARE(static_cast<QLineSeries*>(series)->count(), 0);
            colours.insert(static_cast<QLineSeries*>(series)->pen().color().rgb());
        }
        QCOMPARE(colours.size(), names.size());

        const QRectF plot = chart.chart()->plotArea();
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
        QTRY_VERIFY(chart.chart()->plotArea() != plot);
        QTRY_VERIFY(std::abs(chart.drawnLines().value(names.first()).last().x() - chart.chart()->plotArea().right()) < 0.5);

        QImage shot(chart.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(ThemeController::currentTheme().surface.canvas);
        QPainter painter(&shot);
        chart.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        QVERIFY(shot.save(shotPath(QStringLiteral("plugin-streams-chart-") + appearance.suffix())));
    }
};

KAVO_TEST(TestPluginStreamsChart)
#include "TestPluginStreamsChart.moc"
