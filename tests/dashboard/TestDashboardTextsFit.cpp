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
#include "support/TestRegistry.h"

#include <QLabel>
#include <QTest>

// The dashboard lays out for its texts: on a wide panel every figure and caption of the vitals
// cards is shown whole, and the greeting keeps its full height however short the panel is.
class TestDashboardTextsFit : public QObject
{
    Q_OBJECT
    StandinBackend m_backend;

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
    void vitalsFiguresAreWholeOnAWidePanel()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        endpoint.setState(BackendState::ready());
        DashboardViewModel model;
        CompactDashboardView view(&model, &endpoint, nullptr);
        view.resize(1400 - 2 * DashboardPanelController::kChromeInset, 640);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!view.vitalsHeroRow()->showsVitalsPlaceholders(), 20000);
        QTRY_VERIFY2(elidedUnder(view.vitalsHeroRow()).isEmpty(), qPrintable(elidedUnder(view.vitalsHeroRow()).join(" | ")));
    }

    // The panel from its widest first width down to a screen narrower than its usual minimum (a
    // 1600 px screen at scale 2 gives 800 points, the panel 88 % of it): no card, tile or the chat
    // lies over another or past the edge, and the vitals figures are whole where their column
    // has the room.
    void cardsNeverOverlapAndFiguresFit_data()
    {
        QTest::addColumn<int>("panelWidth");
        QTest::addColumn<bool>("figuresWhole");
        QTest::newRow("widest first width") << 1280 << true;
        QTest::newRow("first width") << 1080 << false;
        QTest::newRow("minimum width") << DashboardPanelController::kMinimumWidth << false;
        QTest::newRow("800-point screen") << 704 << false;
        QTest::newRow("640-point screen") << 563 << true;
    }
    void cardsNeverOverlapAndFiguresFit()
    {
        QFETCH(int, panelWidth);
        QFETCH(bool, figuresWhole);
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
