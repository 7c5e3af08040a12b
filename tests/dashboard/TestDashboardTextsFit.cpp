#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "dashboard/CompactDashboardView.h"
#include "dashboard/DashboardBentoHeroRow.h"
#include "dashboard/DashboardChatPanel.h"
#include "dashboard/DashboardPanelController.h"
#include "dashboard/DashboardTileView.h"
#include "dashboard/DashboardViewModel.h"
#include "design/ElidedLabel.h"
#include "support/StandinBackend.h"
#include "support/StandinTestRoutes.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QTest>

// The dashboard lays out for its texts: on a wide panel every figure and caption of the vitals
// cards is shown whole, and the greeting keeps its full height however short the panel is. The
// stand-in's vitals are pinned to the widest texts the figures take, so each run checks the
// worst case rather than whatever the machine's disk and network are doing.
class TestDashboardTextsFit : public QObject
{
    Q_OBJECT
    StandinBackend m_backend;

    // Every rate at `kbps`, every share full, a large memory and disk.
    static QJsonObject vitalsAt(double kbps)
    {
        const QJsonArray rates{kbps, kbps};
        const QJsonArray full{100, 100};
        return {{"cpu_percent", 100},
                {"gpu_percent", 100},
                {"memory_percent", 100},
                {"memory_used_gb", 127.6},
                {"memory_total_gb", 128},
                {"disk_percent", 100},
                {"disk_used_gb", 3999.9},
                {"disk_total_gb", 4000},
                {"disk_free_gb", 999.99},
                {"disk_read_kbps", kbps},
                {"disk_write_kbps", kbps},
                {"network_down_kbps", kbps},
                {"network_up_kbps", kbps},
                {"history",
                 QJsonObject{{"cpu", full},
                             {"gpu", full},
                             {"memory", full},
                             {"net_down_kbps", rates},
                             {"net_up_kbps", rates},
                             {"disk_read_kbps", rates},
                             {"disk_write_kbps", rates}}}};
    }
    // No figure at all: each card shows its missing-figure text.
    static QJsonObject vitalsMissing()
    {
        QJsonObject vitals;
        for (const QString& key : vitalsAt(0).keys())
            vitals.insert(key, QJsonValue::Null);
        return vitals;
    }
    // The widest texts: "999.9 MB/s" or "1023 kB/s" rates with "100%", or "—" for each figure.
    static QJsonObject widestVitals(const QByteArray& name)
    {
        if (name == "MB/s")
            return vitalsAt(999.94 * 1024);
        return name == "kB/s" ? vitalsAt(1023.4) : vitalsMissing();
    }
    bool pinVitals(const QJsonObject& vitals)
    {
        return callStandinRoute(m_backend, "POST", QStringLiteral("test/dashboard/vitals"), {{"vitals", vitals}}) == 200;
    }

    static QStringList elidedUnder(QWidget* widget)
    {
        QStringList cut;
        for (ElidedLabel* label : widget->findChildren<ElidedLabel*>()) {
            if (label->isVisible() && label->shownText() != label->text())
                cut << label->text() + QStringLiteral(" → ") + label->shownText();
        }
        return cut;
    }

private slots:
    void initTestCase() { QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError())); }
    void cleanupTestCase() { m_backend.stop(); }

    void vitalsColumnWidth_data()
    {
        QTest::addColumn<int>("cards");
        QTest::addColumn<int>("tileColumns");
        QTest::addColumn<int>("width");
        QTest::newRow("cards narrower than 320") << 250 << 1000 << 320;
        QTest::newRow("cards asking more") << 440 << 1000 << 440;
        QTest::newRow("at most half the tile columns") << 600 << 1000 << 493;
        QTest::newRow("never below 320") << 440 << 500 << 320;
    }
    void vitalsColumnWidth()
    {
        QFETCH(int, cards);
        QFETCH(int, tileColumns);
        QFETCH(int, width);
        QCOMPARE(CompactDashboardView::vitalsColumnWidth(cards, tileColumns), width);
    }

    // The panel at its widest on a large screen (1400, less its inset).
    void vitalsFiguresAreWholeOnAWidePanel_data()
    {
        QTest::addColumn<QJsonObject>("vitals");
        QTest::addColumn<int>("columns");
        QTest::newRow("MB/s, one above the other") << widestVitals("MB/s") << 1;
        QTest::newRow("kB/s") << widestVitals("kB/s") << 2;
        QTest::newRow("missing") << widestVitals("missing") << 2;
    }
    void vitalsFiguresAreWholeOnAWidePanel()
    {
        QFETCH(QJsonObject, vitals);
        QFETCH(int, columns);
        QVERIFY(pinVitals(vitals));
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        endpoint.setState(BackendState::ready());
        DashboardViewModel model;
        CompactDashboardView view(&model, &endpoint, nullptr);
        view.resize(1400 - 2 * DashboardPanelController::kChromeInset, 640);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!view.vitalsHeroRow()->showsVitalsPlaceholders(), 20000);
        QTRY_VERIFY2(elidedUnder(view.vitalsHeroRow()).isEmpty(), qPrintable(elidedUnder(view.vitalsHeroRow()).join(" | ")));
        // With the room, the cards keep their grid of two by two.
        QCOMPARE(view.vitalsHeroRow()->vitalsColumns(), columns);
    }

    // The panel from its widest first width down to a screen narrower than its usual minimum (a
    // 1600 px screen at scale 2 gives 800 points, the panel 88 % of it): no card, tile or the chat
    // lies over another or past the edge, and the vitals figures and captions are whole at every
    // width: with the chat beside the tiles, a vitals column too narrow for two cards side by side
    // holds them one above the other, and a rate wider than the network card's rate column widens
    // it. Under the chat, the columns lie one above the other sooner than leave the vitals column
    // too narrow for its figures.
    void cardsNeverOverlapAndFiguresFit_data()
    {
        QTest::addColumn<int>("panelWidth");
        QTest::addColumn<bool>("figuresWhole");
        QTest::addColumn<QJsonObject>("vitals");
        struct Width
        {
            const char* name;
            int panelWidth;
            QList<QByteArray> wholeFigures;
        };
        const QList<QByteArray> every{"MB/s", "kB/s", "missing"};
        const Width widths[] = {
            {"widest first width", 1280, every},
            {"first width", 1080, every},
            {"minimum width", DashboardPanelController::kMinimumWidth, every},
            {"800-point screen", 704, every},
            {"640-point screen", 563, every},
        };
        for (const Width& width : widths) {
            for (const QByteArray figures : {"MB/s", "kB/s", "missing"})
                QTest::addRow("%s, %s", width.name, figures.constData())
                    << width.panelWidth << width.wholeFigures.contains(figures) << widestVitals(figures);
        }
    }
    void cardsNeverOverlapAndFiguresFit()
    {
        QFETCH(int, panelWidth);
        QFETCH(bool, figuresWhole);
        QFETCH(QJsonObject, vitals);
        QVERIFY(pinVitals(vitals));
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        endpoint.setState(BackendState::ready());
        DashboardViewModel model;
        QWidget host;
        host.resize(panelWidth - 2 * DashboardPanelController::kChromeInset, 900);
        auto* view = new CompactDashboardView(&model, &endpoint, nullptr, &host);
        view->setGeometry(host.rect());
        host.show();
        QTRY_VERIFY_WITH_TIMEOUT(!view->vitalsHeroRow()->showsVitalsPlaceholders(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(view->findChildren<DashboardTileView*>().size() >= 4, 20000);
        const auto overlaps = [view] {
            QList<QWidget*> pieces{view->vitalsHeroRow(), view->weatherHeroRow(), view->chatPanel()};
            for (DashboardTileView* tile : view->findChildren<DashboardTileView*>())
                pieces << tile;
            QStringList found;
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                const QRect a(pieces[i]->mapTo(view, QPoint(0, 0)), pieces[i]->size());
                if (!view->rect().contains(a))
                    found << QStringLiteral("%1 outside the view").arg(pieces[i]->metaObject()->className());
                for (qsizetype j = i + 1; j < pieces.size(); ++j) {
                    const QRect b(pieces[j]->mapTo(view, QPoint(0, 0)), pieces[j]->size());
                    if (a.intersects(b))
                        found << QStringLiteral("%1 over %2").arg(pieces[i]->metaObject()->className(),
                                                                 pieces[j]->metaObject()->className());
                }
            }
            return found;
        };
        QTRY_VERIFY2(overlaps().isEmpty(), qPrintable(overlaps().join(" | ")));
        if (figuresWhole)
            QTRY_VERIFY2(elidedUnder(view->vitalsHeroRow()).isEmpty(), qPrintable(elidedUnder(view->vitalsHeroRow()).join(" | ")));
    }

    // Squeezed below its content (a short screen caps the panel), the header still holds both
    // of its lines.
    void greetingKeepsItsHeight()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        endpoint.setState(BackendState::ready());
        DashboardViewModel model;
        QWidget host;
        host.resize(1100, 700);
        auto* view = new CompactDashboardView(&model, &endpoint, nullptr, &host);
        view->setGeometry(0, 0, 1100, 700);
        host.show();
        QTRY_VERIFY_WITH_TIMEOUT(!view->isWaitingForBackend(), 20000);
        QLabel* greeting = nullptr;
        for (QLabel* label : view->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Good ")))
                greeting = label;
        }
        QVERIFY(greeting);
        QTRY_VERIFY(greeting->isVisible());
        for (int height : {300, 160}) {
            view->setGeometry(0, 0, 1100, height);
            QTRY_COMPARE(view->height(), height);
            QTRY_VERIFY2(greeting->height() >= greeting->sizeHint().height(),
                         qPrintable(QStringLiteral("%1 px of %2 at a view %3 high").arg(greeting->height()).arg(greeting->sizeHint().height()).arg(height)));
        }
    }
};

KAVO_TEST(TestDashboardTextsFit)
#include "TestDashboardTextsFit.moc"
