#include "activity/ActivityViewModel.h"
#include "app/BackendState.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "support/TabWalkHost.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "trust/TrustSummaryCardView.h"
#include "TrustTestSupport.h"

#include <QPushButton>
#include <QSignalSpy>

using namespace TrustTestSupport;

// The "System status" card as a keyboard user meets it.
class TestTrustCardKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void trustAndHistoryIsAMarkedStop_data() { addAppearanceAndLayoutRows(); }
    void trustAndHistoryIsAMarkedStop()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::json(200, jsonBytes("{'model':{'ok':true,'engine':'external'},'generated_at_ms':0}"));
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        ActivityViewModel activity;
        TabWalkHost host{KavoLayout(layout), QSize(340, 420)};
        auto* card = new TrustSummaryCardView(&activity, &endpoint, &host);
        host.addPart(card);
        QVERIFY(host.showActive());
        QTRY_VERIFY_WITH_TIMEOUT(card->payload().has_value() && card->historyButton(), 30000);
        const QList<TabStop> stops = host.stopsInside();
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops.first().widget.data(), card->historyButton());
        QCOMPARE(unmarkedTabStops(stops), QStringList{});
        card->historyButton()->setFocus(Qt::TabFocusReason);
        // Return presses it as Space does.
        QSignalSpy pressed(card->historyButton(), &QPushButton::clicked);
        QTest::keyClick(card->historyButton(), Qt::Key_Return);
        QTRY_COMPARE(pressed.count(), 1);
        QTest::keyClick(card->historyButton(), Qt::Key_Space);
        QTRY_COMPARE(pressed.count(), 2);
        QVERIFY(host.grab().save(shotPath(QStringLiteral("trust-card-focus-%1-%2")
                                              .arg(appearance.suffix(), layout == int(KavoLayout::Modern) ? "modern" : "classic"))));
    }
};

KAVO_TEST(TestTrustCardKeyboard)
#include "TestTrustCardKeyboard.moc"
