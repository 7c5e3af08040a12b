#include "app/StaticBackendEndpoint.h"
#include "dashboard/CompactDashboardView.h"
#include "dashboard/DashboardBentoHeroRow.h"
#include "dashboard/DashboardCardShadow.h"
#include "dashboard/DashboardCard.h"
#include "dashboard/DashboardLayerCache.h"
#include "dashboard/DashboardManifest.h"
#include "dashboard/DashboardPanelController.h"
#include "dashboard/DashboardPanelScroll.h"
#include "dashboard/DashboardPaintAhead.h"
#include "dashboard/DashboardPaintPool.h"
#include "dashboard/DashboardTileView.h"
#include "dashboard/DashboardTilePayload.h"
#include "dashboard/DashboardViewModel.h"
#include "dashboard/VitalsGaugeCards.h"
#include "dashboard/VitalsSparkline.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "support/TestImages.h"

#include <QApplication>
#include <QFuture>
#include <QGraphicsDropShadowEffect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPen>
#include <QScrollArea>
#include <QStyle>
#include <QPolygonF>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Calls `seen` whenever a widget inside `root` is about to be painted.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget* root, std::function<void()> seen) : m_root(root), m_seen(std::move(seen))
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget == m_root || m_root->isAncestorOf(widget))
                m_seen();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_root;
    std::function<void()> m_seen;
};

QJsonArray paintBudgetHistory(int samples, double base)
{
    QJsonArray values;
    for (int i = 0; i < samples; ++i)
        values.append(std::round((base + 20 * std::sin(i * 0.05) + (i * 7) % 13) * 10) / 10);
    return values;
}

// A vitals payload with `cpu` percent and histories of `samples` points.
DashboardTilePayload paintBudgetVitals(double cpu, int samples)
{
    QJsonObject history;
    int index = 0;
    for (const char* key : {"cpu", "gpu", "memory", "net_down_kbps", "net_up_kbps", "disk_read_kbps", "disk_write_kbps"})
        history.insert(QLatin1String(key), paintBudgetHistory(samples, 20 + 5 * index++));
    const QJsonObject payload{{QStringLiteral("kind"), QStringLiteral("system_vitals")},
                              {QStringLiteral("state"), QStringLiteral("ok")},
                              {QStringLiteral("cpu_percent"), cpu},
                              {QStringLiteral("memory_percent"), 41.5},
                              {QStringLiteral("memory_used_gb"), 6.6},
                              {QStringLiteral("memory_total_gb"), 16.0},
                              {QStringLiteral("disk_percent"), 52.0},
                              {QStringLiteral("disk_used_gb"), 260.0},
                              {QStringLiteral("disk_total_gb"), 500.0},
                              {QStringLiteral("disk_read_kbps"), 1200.0 + cpu},
                              {QStringLiteral("disk_write_kbps"), 300.0},
                              {QStringLiteral("network_down_kbps"), 850.0 + cpu},
                              {QStringLiteral("network_up_kbps"), 120.0},
                              {QStringLiteral("history"), history}};
    return *DashboardTilePayload::fromJson(payload);
}

DashboardTilePayload paintBudgetTile(const QString& kind, QJsonObject fields)
{
    fields.insert(QStringLiteral("kind"), kind);
    fields.insert(QStringLiteral("state"), QStringLiteral("ok"));
    return *DashboardTilePayload::fromJson(fields);
}

// The compact dashboard's tiles, none of them loaded yet.
void paintBudgetManifest(DashboardViewModel& model)
{
    DashboardManifest manifest;
    for (const char* slug : {"dash_system", "dash_weather", "dash_calendar", "dash_reminders", "dash_markets", "dash_news"}) {
        DashboardManifestTile tile;
        tile.slug = QLatin1String(slug);
        tile.title = tile.slug.mid(5);
        tile.url = QStringLiteral("/dashboard/tiles/") + tile.slug;
        manifest.tiles.append(tile);
    }
    model.applyManifest(manifest);
}

// A model with the vitals and the four tiles of the compact dashboard, loaded without a backend.
void paintBudgetFill(DashboardViewModel& model, bool withVitals = true)
{
    paintBudgetManifest(model);
    QJsonArray reminders, rows, news;
    for (int i = 0; i < 4; ++i) {
        reminders.append(QJsonObject{{QStringLiteral("id"), QString::number(i)},
                                     {QStringLiteral("text"), QStringLiteral("Reminder %1").arg(i)}});
        rows.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("S%1").arg(i)},
                                {QStringLiteral("symbol"), QStringLiteral("S%1").arg(i)},
                                {QStringLiteral("line"), QStringLiteral("%1.25  +0.4%").arg(100 + i)}});
        news.append(QJsonObject{{QStringLiteral("id"), QString::number(i)},
                                {QStringLiteral("title"), QStringLiteral("Headline %1").arg(i)},
                                {QStringLiteral("url"), QStringLiteral("https://example.com/%1").arg(i)}});
    }
    if (withVitals)
        model.applyTilePayload(QStringLiteral("dash_system"), paintBudgetVitals(30, 600));
    model.applyTilePayload(QStringLiteral("dash_weather"),
                           paintBudgetTile(QStringLiteral("weather"), {{QStringLiteral("temperature"), 17.4},
                                                                       {QStringLiteral("unit_suffix"), QStringLiteral("°C")},
                                                                       {QStringLiteral("conditions"), QStringLiteral("Cloudy")},
                                                                       {QStringLiteral("weather_code"), 2}}));
    model.applyTilePayload(QStringLiteral("dash_calendar"), paintBudgetTile(QStringLiteral("calendar"), {{QStringLiteral("events"), QJsonArray()}}));
    model.applyTilePayload(QStringLiteral("dash_reminders"), paintBudgetTile(QStringLiteral("reminders"), {{QStringLiteral("items"), reminders}}));
    model.applyTilePayload(QStringLiteral("dash_markets"), paintBudgetTile(QStringLiteral("markets"), {{QStringLiteral("rows"), rows}}));
    model.applyTilePayload(QStringLiteral("dash_news"), paintBudgetTile(QStringLiteral("news"), {{QStringLiteral("items"), news}}));
}

// A card-like widget: a translucent rounded fill with a label, under the given shadow.
QWidget* paintBudgetShadowedCard(QGraphicsDropShadowEffect* shadow, QWidget* parent)
{
    auto* card = new QWidget(parent);
    card->setFixedSize(220, 120);
    card->setAutoFillBackground(false);
    card->setStyleSheet(QStringLiteral("background: rgba(240, 240, 244, 180); border-radius: 14px;"));
    auto* layout = new QVBoxLayout(card);
    auto* label = new QLabel(QStringLiteral("Compute 42%"), card);
    label->setObjectName(QStringLiteral("ShadowedCardLabel"));
    layout->addWidget(label);
    shadow->setParent(card);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 5);
    shadow->setColor(QColor(0, 0, 0, 64));
    card->setGraphicsEffect(shadow);
    return card;
}

// A plain rounded card of the dashboard's shape (radius 16, a quarter point in), at `opacity`.
class PaintBudgetRoundedCard : public QWidget
{
public:
    PaintBudgetRoundedCard(QSize size, qreal opacity, QWidget* parent)
        : QWidget(parent)
        , m_opacity(opacity)
    {
        setFixedSize(size);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 16, 16);
        painter.fillPath(shape, QColor::fromRgbF(0.94, 0.94, 0.96, m_opacity));
    }

private:
    qreal m_opacity;
};

QImage paintBudgetShot(QWidget* host)
{
    QImage image(host->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 236, 240));
    QPainter painter(&image);
    host->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

template <typename Card> QList<Card*> paintBudgetCards(const DashboardBentoHeroRow* row)
{
    return row->vitalsBlock()->findChildren<Card*>();
}

QList<DashboardCardShadow*> paintBudgetShadows(const QWidget* view)
{
    QList<DashboardCardShadow*> shadows;
    for (QWidget* widget : view->findChildren<QWidget*>()) {
        if (auto* shadow = qobject_cast<DashboardCardShadow*>(widget->graphicsEffect()))
            shadows.append(shadow);
    }
    return shadows;
}

QList<int> paintBudgetRenderCounts(const QList<DashboardCardShadow*>& shadows)
{
    QList<int> counts;
    for (const DashboardCardShadow* shadow : shadows)
        counts.append(shadow->renderCount());
    return counts;
}

// `view` shown and painted once, settled as the event loop leaves it: at the budget's size, or
// in the panel's scroll area at the size the panel's rules give it on a 1920x1080 screen, from
// the height the view reports. Returns the window that holds it.
std::unique_ptr<QWidget> paintBudgetShown(CompactDashboardView* view, bool inPanel)
{
    std::unique_ptr<QWidget> window;
    if (inPanel) {
        const QRect screen(0, 0, 1920, 1080);
        const int inset = 2 * DashboardPanelController::kChromeInset;
        const int width = *DashboardPanelController::fittedWidth(0, screen) - inset;
        window = std::make_unique<QWidget>();
        window->resize(screen.size());
        auto* panel = new DashboardPanelScroll(window.get());
        panel->setWidget(view);
        const auto fit = [panel, screen, width, inset](int height) {
            panel->setContentHeight(height);
            panel->setFixedSize(width, DashboardPanelController::targetPanelHeight(
                                           height, DashboardPanelController::maximumPanelSize(screen).height(),
                                           screen.height())
                                           - inset);
        };
        view->onPreferredHeightChange = fit;
        fit(view->sizeHint().height());
    } else {
        window.reset(view);
        view->setFixedSize(1280, 520);
    }
    window->show();
    for (int pass = 0; pass < 8; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    view->repaint();
    return window;
}

// The compact dashboard of the filled tiles at the budget's size, shown and painted once; its
// vitals block shows placeholders unless `withVitals`.
struct PaintBudgetDashboard
{
    explicit PaintBudgetDashboard(bool withVitals = true)
        : endpoint(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"))
        , view(&filled(model, withVitals), &endpoint, nullptr)
    {
        view.setFixedSize(1280, 520);
        view.show();
        QCoreApplication::processEvents();
        view.repaint();
    }

    static DashboardViewModel& filled(DashboardViewModel& model, bool withVitals)
    {
        paintBudgetFill(model, withVitals);
        return model;
    }

    DashboardViewModel model;
    StaticBackendEndpoint endpoint;
    CompactDashboardView view;
};

// A card 310 x 148 with a gradient outline, as the gauge cards have: long runs of it are
// blended in slices when painted from outside Qt's own pool.
void paintBudgetGradientCard(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0.25, 0.25, 309.5, 147.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 16, 16);
    painter.fillPath(shape, QColor(30, 30, 34, 184));
    QLinearGradient stroke(bounds.topLeft(), bounds.bottomRight());
    stroke.setColorAt(0, QColor(40, 120, 220, 89));
    stroke.setColorAt(1, QColor(255, 255, 255, 15));
    painter.setPen(QPen(QBrush(stroke), 0.5));
    painter.drawPath(shape);
}

} // namespace

// The floating dashboard's paint and vitals-apply work: shadows blurred once per change, vitals
// refreshed in the cards on screen, a repaint that stays cheap.
class TestDashboardPaintBudget : public QObject
{
    Q_OBJECT
private slots:
    void shadowIsQtsOwnAndBlurredOncePerChange()
    {
        QWidget stock;
        stock.resize(260, 170);
        QWidget* stockCard = paintBudgetShadowedCard(new QGraphicsDropShadowEffect, &stock);
        stockCard->move(20, 16);
        QWidget kept;
        kept.resize(260, 170);
        auto* shadow = new DashboardCardShadow;
        QWidget* keptCard = paintBudgetShadowedCard(shadow, &kept);
        keptCard->move(20, 16);

        const QImage expected = paintBudgetShot(&stock);
        QCOMPARE(paintBudgetShot(&kept), expected);
        QCOMPARE(shadow->blurCount(), 1);
        // Unchanged pixels: the kept shadow again.
        QCOMPARE(paintBudgetShot(&kept), expected);
        QCOMPARE(paintBudgetShot(&kept), expected);
        QCOMPARE(shadow->blurCount(), 1);

        // New content or a new colour: blurred again, still Qt's shadow.
        for (QWidget* card : {stockCard, keptCard})
            card->findChild<QLabel*>(QStringLiteral("ShadowedCardLabel"))->setText(QStringLiteral("Compute 97% — busy"));
        QCOMPARE(paintBudgetShot(&kept), paintBudgetShot(&stock));
        QCOMPARE(shadow->blurCount(), 2);
        for (QWidget* card : {stockCard, keptCard})
            static_cast<QGraphicsDropShadowEffect*>(card->graphicsEffect())->setColor(QColor(0, 0, 0, 160));
        QCOMPARE(paintBudgetShot(&kept), paintBudgetShot(&stock));
        QCOMPARE(shadow->blurCount(), 3);
    }

    void shapedCardsShareOneShadowThatLooksLikeQts_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("wide, translucent") << QSize(300, 150) << 0.72;
        QTest::newRow("tall, opaque") << QSize(180, 260) << 1.0;
    }
    void shapedCardsShareOneShadowThatLooksLikeQts()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, opacity);
        // A colour of this row's own, so that no earlier paint has blurred its shadow.
        const QColor shade(0, 0, QTest::currentDataTag()[0] == 'w' ? 1 : 2, 60);
        const auto host = [&](QGraphicsDropShadowEffect* shadow, QSize cardSize) {
            auto* widget = new QWidget;
            widget->resize(cardSize + QSize(60, 60));
            auto* card = new PaintBudgetRoundedCard(cardSize, opacity, widget);
            card->move(30, 24);
            shadow->setParent(card);
            shadow->setBlurRadius(12);
            shadow->setOffset(0, 5);
            shadow->setColor(shade);
            card->setGraphicsEffect(shadow);
            return widget;
        };
        const std::unique_ptr<QWidget> stock(host(new QGraphicsDropShadowEffect, size));
        QList<DashboardCardShadow*> shadows;
        std::vector<std::unique_ptr<QWidget>> shaped;
        for (const QSize& cardSize : {size, size + QSize(40, 30), size + QSize(7, 90)}) {
            auto* shadow = new DashboardCardShadow;
            shadow->setCardShape(16, [opacity] { return opacity; });
            shadows.append(shadow);
            shaped.emplace_back(host(shadow, cardSize));
        }

        // As Qt draws the shadow of that shape, within a step or two of rounding, at every size
        // (each stretched from the shared one).
        QVERIFY2(largestChannelDifference(paintBudgetShot(shaped.front().get()), paintBudgetShot(stock.get())) <= 3,
                 "the shared shadow differs from Qt's");
        for (const QSize& cardSize : {size + QSize(40, 30), size + QSize(7, 90)}) {
            const std::unique_ptr<QWidget> stockOfSize(host(new QGraphicsDropShadowEffect, cardSize));
            const std::unique_ptr<QWidget> shapedOfSize(host(new DashboardCardShadow, cardSize));
            auto* shadow = static_cast<DashboardCardShadow*>(shapedOfSize->findChild<QWidget*>()->graphicsEffect());
            shadow->setCardShape(16, [opacity] { return opacity; });
            QVERIFY2(largestChannelDifference(paintBudgetShot(shapedOfSize.get()), paintBudgetShot(stockOfSize.get())) <= 3,
                     "a stretched shadow differs from Qt's");
        }
        // Blurred once for all three sizes, and never again.
        for (const auto& widget : shaped)
            paintBudgetShot(widget.get());
        for (const auto& widget : shaped)
            paintBudgetShot(widget.get());
        int blurs = 0;
        for (const DashboardCardShadow* shadow : shadows)
            blurs += shadow->blurCount();
        QCOMPARE(blurs, 1);
    }

    void layerPaintedAheadIsCopiedAsPaintingWould()
    {
        QWidget widget;
        widget.resize(310, 148);
        const auto layer = &paintBudgetGradientCard;
        const auto shot = [&widget](DashboardLayerCache& cache, bool* paintedHere) {
            QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(236, 236, 240));
            QPainter painter(&image);
            cache.draw(painter, &widget, [paintedHere](QPainter&) { *paintedHere = true; });
            return image;
        };
        DashboardLayerCache direct;
        QImage expected(widget.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(QColor(236, 236, 240));
        {
            QPainter painter(&expected);
            direct.draw(painter, &widget, layer);
        }

        // Prepared at the widget's size: the paint copies it, pixel for pixel.
        DashboardLayerCache ahead;
        ahead.prepare(widget.size(), widget.devicePixelRatioF(), layer);
        // Painted on its worker, not taken over by the paint that needs it.
        const QFuture<QImage> painting = ahead.layerAt(widget.size(), widget.devicePixelRatioF());
        QTRY_VERIFY_WITH_TIMEOUT(painting.isFinished(), 20000);
        bool paintedHere = false;
        QCOMPARE(shot(ahead, &paintedHere), expected);
        QVERIFY(!paintedHere);
        QCOMPARE(ahead.centreOpacity(), direct.centreOpacity());

        // Prepared for another size: painted where it is shown.
        DashboardLayerCache stale;
        stale.prepare(QSize(100, 60), widget.devicePixelRatioF(), layer);
        shot(stale, &paintedHere);
        QVERIFY(paintedHere);
    }

    // Painted in bands, a layer and a dense chart come out as one paint of the whole, at every
    // pixel ratio.
    void bandsPaintAsOnePaintWould_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1") << qreal(1);
        QTest::newRow("1.5") << qreal(1.5);
        QTest::newRow("2") << qreal(2);
    }
    void bandsPaintAsOnePaintWould()
    {
        QFETCH(qreal, ratio);
        const QSize size(310, 148);
        const auto paint = [](QPainter& painter) {
            paintBudgetGradientCard(painter);
            QPolygonF line;
            for (int x = 0; x < 290; ++x)
                line << QPointF(10 + x, 74 + 60 * std::sin(x * 0.7));
            QPen pen(QColor(200, 40, 40), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            painter.drawPolyline(line);
        };
        const auto canvas = [&size, ratio] { return transparentImage(size, ratio); };
        QImage whole = canvas();
        {
            QPainter painter(&whole);
            paint(painter);
        }
        QImage banded = canvas();
        {
            QPainter painter(&banded);
            DashboardPaintPool::paintInBands(painter, banded.rect(), paint);
        }
        QCOMPARE(banded, whole);
        QCOMPARE(DashboardLayerCache::painted(size, ratio, paint), whole);
    }

    void vitalsRefreshKeepsTheCards()
    {
        DashboardViewModel model;
        paintBudgetFill(model);
        DashboardBentoHeroRow::Options options;
        options.isWide = true;
        options.showWeather = false;
        DashboardBentoHeroRow row(&model, options);
        row.resize(320, 280);
        row.show();
        QVERIFY(!row.showsVitalsPlaceholders());
        QWidget* block = row.vitalsBlock();
        const QList<VitalsGaugeCardFrame*> cards = paintBudgetCards<VitalsGaugeCardFrame>(&row);
        QCOMPARE(cards.size(), 4);
        ComputeVitalsGaugeCard* compute = paintBudgetCards<ComputeVitalsGaugeCard>(&row).value(0);
        NetworkVitalsGaugeCard* network = paintBudgetCards<NetworkVitalsGaugeCard>(&row).value(0);
        QCOMPARE(compute->accessibleName(), QStringLiteral("CPU 30%, GPU —"));

        // Same levels: the same widgets show the new figures and samples.
        model.applyTilePayload(QStringLiteral("dash_system"), paintBudgetVitals(44, 3600));
        QCOMPARE(row.vitalsBlock(), block);
        QCOMPARE(paintBudgetCards<VitalsGaugeCardFrame>(&row), cards);
        QCOMPARE(compute->accessibleName(), QStringLiteral("CPU 44%, GPU —"));
        QCOMPARE(network->accessibleName(), QStringLiteral("Network down 894 kB/s, up 120 kB/s"));
        QStringList texts;
        for (const QLabel* label : compute->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY2(texts.contains(QStringLiteral("44%")) && texts.contains(QStringLiteral("CPU 44%")), qPrintable(texts.join('|')));
        QCOMPARE(compute->findChild<VitalsDualSparkline*>()->isVisible(), true);
        QCOMPARE(paintBudgetCards<VitalsGaugeCard>(&row).value(0)->findChild<VitalsSparkline*>()->samples().size(), 3600);

        // A hot CPU changes the card's tint and pulse: the block is made again, as before.
        model.applyTilePayload(QStringLiteral("dash_system"), paintBudgetVitals(95, 600));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(row.vitalsBlock() != block);
        QCOMPARE(paintBudgetCards<ComputeVitalsGaugeCard>(&row).value(0)->accessibleName(), QStringLiteral("CPU 95%, GPU —"));
        QVERIFY(!row.showsVitalsPlaceholders());
    }

    void repaintPaintsOnlyTheCardsThatChanged()
    {
        PaintBudgetDashboard dashboard;
        CompactDashboardView& view = dashboard.view;
        const QList<DashboardCardShadow*> shadows = paintBudgetShadows(&view);
        QVERIFY(shadows.size() >= 8);
        // The keys' ring is no card's: kept out of the pictures compared, wherever the keys went.
        const auto keysAway = [] {
            if (QWidget* focused = QApplication::focusWidget())
                focused->clearFocus();
        };
        keysAway();
        const QList<int> painted = paintBudgetRenderCounts(shadows);
        const QImage shown = view.grab().toImage();

        // Nothing changed: no card is painted again, and the dashboard looks the same.
        view.repaint();
        view.repaint();
        QCOMPARE(paintBudgetRenderCounts(shadows), painted);
        QCOMPARE(view.grab().toImage(), shown);

        // A new title in one tile: that card alone is painted again.
        DashboardTileView* marketsTile = view.tileView(QStringLiteral("dash_markets"));
        DashboardCard* markets = marketsTile->card();
        auto* marketsShadow = qobject_cast<DashboardCardShadow*>(markets->graphicsEffect());
        QVERIFY(marketsShadow);
        markets->setTitle(QStringLiteral("Markets today"));
        view.repaint();
        QList<int> expected = painted;
        expected[shadows.indexOf(marketsShadow)] += 1;
        QCOMPARE(paintBudgetRenderCounts(shadows), expected);

        // Changed back while the panel was hidden (where updates reach nothing): shown as it is
        // now, every card painted afresh.
        view.hide();
        markets->setTitle(marketsTile->entry().manifest.title);
        view.show();
        QCoreApplication::processEvents();
        view.repaint();
        for (int i = 0; i < shadows.size(); ++i)
            QVERIFY(shadows[i]->renderCount() > expected[i]);
        const QList<int> afterShow = paintBudgetRenderCounts(shadows);
        keysAway();
        QCOMPARE(view.grab().toImage(), shown);
        QCOMPARE(paintBudgetRenderCounts(shadows), afterShow);
    }

    void vitalsRefreshIsPaintedAheadAsPaintingWould_data() { addAppearanceRows(); }
    void vitalsRefreshIsPaintedAheadAsPaintingWould()
    {
        const RowAppearance appearance;
        PaintBudgetDashboard dashboard;
        DashboardViewModel& model = dashboard.model;
        StaticBackendEndpoint& endpoint = dashboard.endpoint;
        CompactDashboardView& view = dashboard.view;
        QList<const DashboardPaintAheadPixels*> charts;
        for (const VitalsSparkline* chart : view.findChildren<VitalsSparkline*>())
            charts.append(&chart->paintAhead());
        for (const VitalsDualSparkline* chart : view.findChildren<VitalsDualSparkline*>())
            charts.append(&chart->paintAhead());
        QCOMPARE(charts.size(), 4);
        const auto total = [&charts](int (DashboardPaintAheadPixels::*count)() const) {
            int sum = 0;
            for (const DashboardPaintAheadPixels* chart : charts)
                sum += (chart->*count)();
            return sum;
        };
        // Shown once: each chart's first paint was painted ahead on its card's layer and copied.
        QCOMPARE(total(&DashboardPaintAheadPixels::preparedCount), 4);
        QCOMPARE(total(&DashboardPaintAheadPixels::copiedCount), 4);
        for (const VitalsRingGauge* ring : view.findChildren<VitalsRingGauge*>())
            QCOMPARE(ring->paintAhead().copiedCount(), 1);

        // New samples are painted ahead, and the repaint copies them.
        model.applyTilePayload(QStringLiteral("dash_system"), paintBudgetVitals(44, 3600));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(total(&DashboardPaintAheadPixels::preparedCount), 8);
        view.repaint();
        QCOMPARE(total(&DashboardPaintAheadPixels::copiedCount), 8);
        const QImage shown = view.grab().toImage();

        // A dashboard made afresh for the same vitals, its charts and rings painted directly,
        // looks the same.
        CompactDashboardView fresh(&model, &endpoint, nullptr);
        fresh.setFixedSize(1280, 520);
        fresh.show();
        QCoreApplication::processEvents();
        fresh.repaint();
        QCOMPARE(fresh.grab().toImage(), shown);
        QList<DashboardPaintAheadPixels*> direct;
        for (VitalsSparkline* chart : fresh.findChildren<VitalsSparkline*>()) {
            direct.append(&chart->paintAhead());
            chart->update();
        }
        for (VitalsDualSparkline* chart : fresh.findChildren<VitalsDualSparkline*>()) {
            direct.append(&chart->paintAhead());
            chart->update();
        }
        for (VitalsRingGauge* ring : fresh.findChildren<VitalsRingGauge*>()) {
            direct.append(&ring->paintAhead());
            ring->update();
        }
        QList<int> copied;
        for (DashboardPaintAheadPixels* paint : direct) {
            paint->paintNextDirectly();
            copied.append(paint->copiedCount());
        }
        fresh.repaint();
        for (qsizetype i = 0; i < direct.size(); ++i)
            QCOMPARE(direct[i]->copiedCount(), copied[i]);
        QCOMPARE(fresh.grab().toImage(), shown);
    }

    // The first vitals on a shown dashboard replace its placeholders with cards laid out before
    // they show, in the room the placeholders held: the tiles stay where they were, each new
    // chart and ring is painted ahead once, at its final place, and the dashboard looks as one
    // made with those vitals. Also in the panel a 1920x1080 screen gives it, where the vitals
    // column has the room of two cards side by side.
    void firstVitalsLayTheNewCardsOutOnce_data()
    {
        QTest::addColumn<bool>("inPanel");
        QTest::newRow("view 1280x520") << false;
        QTest::newRow("panel of a 1920x1080 screen") << true;
    }

    void firstVitalsLayTheNewCardsOutOnce()
    {
        QFETCH(bool, inPanel);
        DashboardViewModel model;
        paintBudgetFill(model, false);
        StaticBackendEndpoint endpoint(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
        auto* view = new CompactDashboardView(&model, &endpoint, nullptr);
        const std::unique_ptr<QWidget> shown = paintBudgetShown(view, inPanel);
        QVERIFY(view->findChildren<VitalsSparkline*>().isEmpty());
        const auto tilePlaces = [view] {
            QList<QRect> places;
            for (const DashboardCard* card : view->findChildren<DashboardCard*>())
                places.append(QRect(card->mapTo(view, QPoint(0, 0)), card->size()));
            return places;
        };
        const QList<QRect> tilesBefore = tilePlaces();
        QVERIFY(!tilesBefore.isEmpty());

        model.applyTilePayload(QStringLiteral("dash_system"), paintBudgetVitals(30, 600));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(tilePlaces(), tilesBefore);
        QList<const DashboardPaintAheadPixels*> ahead;
        for (const VitalsSparkline* chart : view->findChildren<VitalsSparkline*>())
            ahead.append(&chart->paintAhead());
        for (const VitalsDualSparkline* chart : view->findChildren<VitalsDualSparkline*>())
            ahead.append(&chart->paintAhead());
        for (const VitalsRingGauge* ring : view->findChildren<VitalsRingGauge*>())
            ahead.append(&ring->paintAhead());
        QVERIFY(ahead.size() >= 7);
        for (const DashboardPaintAheadPixels* paint : ahead)
            QCOMPARE(paint->preparedCount(), 1);
        view->repaint();
        for (const DashboardPaintAheadPixels* paint : ahead)
            QCOMPARE(paint->copiedCount(), 1);
        // The cards are polished by the application's own style: no style sheet lies over them.
        for (const VitalsGaugeCardFrame* card : view->findChildren<VitalsGaugeCardFrame*>())
            QVERIFY(!card->QWidget::style()->inherits("QStyleSheetStyle"));

        // In the panel, a dashboard made with the vitals never held placeholders, and its column
        // is only as wide as these cards need: the two are alike at the budget's size.
        if (inPanel)
            return;
        auto* fresh = new CompactDashboardView(&model, &endpoint, nullptr);
        const std::unique_ptr<QWidget> freshShown = paintBudgetShown(fresh, inPanel);
        // The keys' ring is no card's.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        QCOMPARE(fresh->grab().toImage(), view->grab().toImage());
    }

    // The first vitals make the four cards one after another: each card's chart and ring are
    // being painted ahead before the next card is made, not once all four are shown.
    void firstVitalsPaintEachCardAheadAsItIsMade()
    {
        PaintBudgetDashboard dashboard(false);

        // What the compute card had started when the memory card, made after it, was polished.
        class SecondCardWatch : public QObject
        {
        public:
            QList<int> prepared;

        protected:
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                auto* memory = qobject_cast<VitalsGaugeCard*>(watched);
                if (event->type() == QEvent::Polish && memory && prepared.isEmpty()) {
                    if (auto* compute = memory->parent()->findChild<ComputeVitalsGaugeCard*>()) {
                        prepared.append(compute->findChild<VitalsDualSparkline*>()->paintAhead().preparedCount());
                        prepared.append(compute->findChild<VitalsRingGauge*>()->paintAhead().preparedCount());
                    }
                }
                return false;
            }
        } watch;
        qApp->installEventFilter(&watch);
        dashboard.model.applyTilePayload(QStringLiteral("dash_system"), paintBudgetVitals(30, 600));
        qApp->removeEventFilter(&watch);
        QCOMPARE(watch.prepared, QList<int>({1, 1}));
    }

    // The vitals column takes its width from its cards and the room it has. Whenever the
    // dashboard is painted, placeholders or cards, before and after a resize, the column beside
    // it has already moved out of its way.
    void tileColumnsNeverOverlapWhenPainted_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("resizedWidth");
        for (int width : {760, 1000, 1280, 1600})
            for (int resized : {760, 1000, 1280, 1600})
                QTest::addRow("%d to %d", width, resized) << width << resized;
    }

    void tileColumnsNeverOverlapWhenPainted()
    {
        QFETCH(int, width);
        QFETCH(int, resizedWidth);
        DashboardViewModel model;
        paintBudgetManifest(model);
        StaticBackendEndpoint endpoint(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
        // Hosted as the panel hosts it: a scroll area gives it its width.
        QWidget host;
        host.resize(width, 520);
        auto* scroll = new QScrollArea(&host);
        scroll->setWidgetResizable(true);
        auto* hostLayout = new QVBoxLayout(&host);
        // The window's least size stays its own: the platform is not asked to change it.
        hostLayout->setSizeConstraint(QLayout::SetNoConstraint);
        hostLayout->addWidget(scroll);
        auto* view = new CompactDashboardView(&model, &endpoint, nullptr);
        scroll->setWidget(view);
        const QList<DashboardBentoHeroRow*> heroes = view->findChildren<DashboardBentoHeroRow*>();
        QCOMPARE(heroes.size(), 2);
        const QWidget* vitalsColumn = heroes[0]->parentWidget();
        const QWidget* besideColumn = heroes[1]->parentWidget();
        QVERIFY(vitalsColumn != besideColumn);
        const auto place = [view](const QWidget* column) { return QRect(column->mapTo(view, QPoint(0, 0)), column->size()); };
        int paints = 0;
        QString firstOverlap;
        PaintWatch watch(view, [&] {
            ++paints;
            if (firstOverlap.isEmpty() && place(vitalsColumn).intersects(place(besideColumn)))
                firstOverlap = QStringLiteral("paint %1: the column beside starts at %2, inside %3 wide vitals")
                                   .arg(paints).arg(place(besideColumn).x()).arg(vitalsColumn->width());
        });
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCoreApplication::processEvents();
        host.resize(resizedWidth, 520);
        host.repaint();
        QCoreApplication::processEvents();
        model.applyTilePayload(QStringLiteral("dash_system"), paintBudgetVitals(30, 600));
        QCoreApplication::processEvents();
        host.repaint();
        QVERIFY(paints > 0);
        QVERIFY2(firstOverlap.isEmpty(), qPrintable(firstOverlap));
    }

    // A new card's chart painted ahead for its first paint, given new samples before that paint,
    // shows the new samples.
    void newCardShowsSamplesGivenBeforeItsFirstPaint()
    {
        QList<double> before, after;
        for (int i = 0; i < 400; ++i) {
            before.append(30 + 20 * std::sin(i * 0.05));
            after.append(60 - 25 * std::cos(i * 0.11));
        }
        const auto inputsOf = [](const QList<double>& history) {
            VitalsGaugeCard::Inputs inputs;
            inputs.label = QStringLiteral("RAM");
            inputs.icon = QStringLiteral("memorychip");
            inputs.percent = 41;
            inputs.tint = QColor(52, 199, 89);
            inputs.history = history;
            inputs.style = VitalsGaugeStyle::Compact;
            return inputs;
        };
        const auto card = [&inputsOf](const QList<double>& history, QWidget* host) {
            auto* made = new VitalsGaugeCard(inputsOf(history), host);
            made->setGeometry(20, 16, 300, made->height());
            return made;
        };
        QWidget changed;
        changed.resize(340, 170);
        VitalsGaugeCard* changing = card(before, &changed);
        changed.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto* chart = changing->findChild<VitalsSparkline*>();
        QVERIFY(chart);
        QCOMPARE(chart->paintAhead().preparedCount(), 1);
        QVERIFY(changing->refresh(inputsOf(after)));

        const auto shot = [&card](const QList<double>& history) {
            QWidget host;
            host.resize(340, 170);
            card(history, &host);
            host.show();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return paintBudgetShot(&host);
        };
        // As a card made with the new samples, far from the old samples.
        const QImage shown = paintBudgetShot(&changed);
        QCOMPARE(shown, shot(after));
        QVERIFY2(largestChannelDifference(shown, shot(before)) > 40, "the new card still shows its first samples");
    }

    void unchangedChartCopiesItsLastPaint()
    {
        QWidget host;
        host.resize(120, 40);
        host.setStyleSheet(QStringLiteral("background: rgba(240, 240, 244, 180);"));
        host.setAttribute(Qt::WA_StyledBackground);
        QList<double> samples;
        for (int i = 0; i < 900; ++i)
            samples.append(20 + 15 * std::sin(i * 0.07) + i % 7);
        auto* chart = new VitalsDualSparkline(samples, samples.mid(100), QColor(40, 120, 220), QColor(60, 180, 90), &host);
        chart->setGeometry(10, 8, 90, 24);
        host.show();
        const QImage first = paintBudgetShot(&host);
        QCOMPARE(chart->paintAhead().copiedCount(), 0);
        // Nothing changed: the same pixels, copied.
        QCOMPARE(paintBudgetShot(&host), first);
        QCOMPARE(chart->paintAhead().copiedCount(), 1);
        // New samples before the next paint: painted ahead, and the same as painting them.
        samples.append(samples.mid(0, 300));
        chart->setSamples(samples, samples.mid(40));
        QCOMPARE(chart->paintAhead().preparedCount(), 1);
        const QImage ahead = paintBudgetShot(&host);
        QCOMPARE(chart->paintAhead().copiedCount(), 2);
        VitalsDualSparkline direct(samples, samples.mid(40), QColor(40, 120, 220), QColor(60, 180, 90), &host);
        chart->hide();
        direct.setGeometry(10, 8, 90, 24);
        direct.show();
        QCOMPARE(paintBudgetShot(&host), ahead);
        QCOMPARE(direct.paintAhead().copiedCount(), 0);
    }

    void compactRepaintBlursNothingAndStaysCheap()
    {
        PaintBudgetDashboard dashboard;
        DashboardViewModel& model = dashboard.model;
        CompactDashboardView& view = dashboard.view;
        QList<DashboardCardShadow*> shadows;
        for (QWidget* widget : view.findChildren<QWidget*>()) {
            if (auto* shadow = qobject_cast<DashboardCardShadow*>(widget->graphicsEffect()))
                shadows.append(shadow);
        }
        QVERIFY(shadows.size() >= 8);
        const auto blurs = [&shadows] {
            int count = 0;
            for (const DashboardCardShadow* shadow : shadows)
                count += shadow->blurCount();
            return count;
        };
        const int blurred = blurs();

        // Repainting blurs no card's shadow again (the repaint's time, and a refresh's, are
        // measured by bench/kavo_bench_dashboard).
        for (int run = 0; run < 9; ++run)
            view.repaint();
        QCOMPARE(blurs(), blurred);

        // A vitals refresh, with the layout it causes, updates the gauge cards in place.
        const QList<VitalsGaugeCardFrame*> gauges = view.findChildren<VitalsGaugeCardFrame*>();
        QVERIFY(!gauges.isEmpty());
        for (int run = 0; run < 9; ++run) {
            model.applyTilePayload(QStringLiteral("dash_system"), paintBudgetVitals(20 + run, 3600));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCOMPARE(view.findChildren<VitalsGaugeCardFrame*>(), gauges);
        }
    }
};

KAVO_TEST(TestDashboardPaintBudget)
#include "TestDashboardPaintBudget.moc"
