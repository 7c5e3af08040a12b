#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/CouncilOfferCard.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatStripController.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemePackLoader.h"
#include "support/ChatFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

class OfferModel : public ChatViewModel
{
public:
    using ChatViewModel::setBackend;
    using ChatViewModel::setCurrentThreadID;
};

} // namespace

class TestCouncilOfferCard : public QObject
{
    Q_OBJECT
private:
    struct Fixture
    {
        StaticBackendEndpoint backend;
        OfferModel model;
        ChatStripController controller{&model, &backend, nullptr};
        CouncilOfferCard card{&controller};

        Fixture()
        {
            model.setBackend(&backend);
            model.setCurrentThreadID(QStringLiteral("t1"));
            controller.setThreadID(QStringLiteral("t1"));
            model.threadActivity()->setCouncilPendingOfferID(QStringLiteral("o1"));
            card.resize(560, 60);
            card.show();
        }
    };

private slots:
    void visibility()
    {
        Fixture f;
        QVERIFY(f.card.isPresented());
        // An empty rationale shows the title only.
        QVERIFY(f.card.rationaleLabel()->isHidden());
        QCOMPARE(f.card.titleLabel()->text(), QStringLiteral("Convene council for this question?"));
        QCOMPARE(f.card.accessibleName(),
                 QStringLiteral("Council offer. Approve to convene experts, or skip for a direct answer."));
        // A council that becomes active hides the card while its offer id is still set.
        f.model.threadActivity()->setCouncilActive(true);
        QVERIFY(!f.card.isPresented());
        f.model.threadActivity()->setCouncilActive(false);
        QVERIFY(f.card.isPresented());
        f.model.threadActivity()->setCouncilPendingOfferID(QString());
        QVERIFY(!f.card.isPresented());
    }

    void buttonsWhileReplying()
    {
        Fixture f;
        f.model.setSendButtonState(QStringLiteral("stop"));
        QVERIFY(!f.card.approveButton()->isEnabled());
        QVERIFY(f.card.skipButton()->isEnabled());
        f.model.setSendButtonState(QStringLiteral("send"));
        QVERIFY(f.card.approveButton()->isEnabled());
    }

    void longRationaleIsCutToTwoLines()
    {
        Fixture f;
        f.model.threadActivity()->setCouncilPendingOfferRationale(QStringLiteral("This question touches on architecture, cost and risk. ").repeated(8));
        waitForStripFade();
        QVERIFY(!f.card.rationaleLabel()->isHidden());
        const int line = QFontMetrics(f.card.rationaleLabel()->font()).lineSpacing();
        QVERIFY(f.card.rationaleLabel()->height() <= 2 * line + 2);
    }

    void noBaseURL()
    {
        Fixture f;
        f.card.approveButton()->click();
        QCOMPARE(f.model.sendError(), std::optional<QString>(QStringLiteral("Backend unavailable.")));
        QVERIFY(!f.controller.councilActionInFlight());
        QVERIFY(f.card.approveButton()->isEnabled());
        QVERIFY(f.card.skipButton()->isEnabled());
    }

    void blankOfferDoesNothing()
    {
        ScriptedHttpServer server;
        Fixture f;
        f.backend.setReady(server.baseUrl(), QStringLiteral("tok"));
        f.model.threadActivity()->setCouncilPendingOfferID(QStringLiteral("   "));
        f.controller.approveCouncilOffer();
        f.controller.skipCouncilOffer();
        QTest::qWait(100);
        QVERIFY(server.requests.isEmpty());
        QVERIFY(!f.controller.councilActionInFlight());
        QCOMPARE(f.model.sendError(), std::optional<QString>());
    }

    void approveRefreshesThreadState()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.startsWith("/council/approve_offer"))
                return ScriptedHttpServer::json(200, "{\"ok\":true}");
            return ScriptedHttpServer::json(200, "{\"council_active\":true,\"council_batch_id\":\"b7\"}");
        });
        Fixture f;
        f.backend.setReady(server.baseUrl(), QStringLiteral("tok"));
        f.model.setSendError(QStringLiteral("earlier failure"));
        f.model.threadActivity()->setCouncilPendingOfferID(QStringLiteral(" o1 \n"));
        f.card.approveButton()->click();
        QVERIFY(f.controller.councilActionInFlight());
        QVERIFY(!f.card.approveButton()->isEnabled());
        QVERIFY(!f.card.skipButton()->isEnabled());
        QTRY_VERIFY(!f.controller.councilActionInFlight());
        QCOMPARE(f.model.sendError(), std::optional<QString>());
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(QJsonDocument::fromJson(server.requests[0].body).object(),
                 QJsonObject({{"thread_id", "t1"}, {"offer_id", "o1"}}));
        QCOMPARE(server.requests[0].headers.value("x-auth-token"), QByteArray("tok"));
        // The refreshed state no longer carries the offer and a council runs: the card leaves.
        QVERIFY(f.model.threadActivity()->councilPendingOfferID().isEmpty());
        QVERIFY(!f.card.isPresented());
    }

    void failures_data()
    {
        QTest::addColumn<bool>("approve");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("approve busy") << true << 409 << QByteArray("{\"error\":\"agent_busy\"}")
                                      << "Wait for the current reply to finish, then click Approve again.";
        QTest::newRow("skip gone") << false << 404 << QByteArray("{\"ok\":false,\"error\":\"This council offer is no longer open.\"}")
                                   << "This council offer is no longer open.";
        QTest::newRow("approve unreachable") << true << 0 << QByteArray() << "Could not approve council.";
        QTest::newRow("skip unreachable") << false << 0 << QByteArray() << "Could not skip council.";
    }
    void failures()
    {
        QFETCH(bool, approve);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(status, body); });
        Fixture f;
        if (status == 0)
            f.backend.setReady(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("tok"));
        else
            f.backend.setReady(server.baseUrl(), QStringLiteral("tok"));
        if (approve)
            f.card.approveButton()->click();
        else
            f.card.skipButton()->click();
        QTRY_VERIFY(!f.controller.councilActionInFlight());
        QCOMPARE(f.model.sendError(), std::optional<QString>(shown));
        QCOMPARE(f.model.threadActivity()->councilPendingOfferID(), QStringLiteral("o1"));
        QVERIFY(f.card.isPresented());
        QVERIFY(f.card.skipButton()->isEnabled());
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance theme;
        const KavoAppearance look = theme.look();
        const QString suffix = theme.suffix();
        Fixture f;
        // Drawn over the window colour of the appearance, as in the chat view.
        f.card.setAutoFillBackground(true);
        QPalette palette = f.card.palette();
        palette.setColor(QPalette::Window, KavoSystemColors::windowBackground(look));
        f.card.setPalette(palette);
        f.model.threadActivity()->setCouncilPendingOfferRationale(
            QStringLiteral("Three experts can research, verify and challenge the answer before you see it."));
        waitForStripFade();
        QVERIFY(f.card.grab().save(QStringLiteral("/tmp/strips-council-offer-%1.png").arg(suffix)));
        // Symbol, texts, then the two buttons at the trailing end, 8 points of vertical padding.
        const QRect approve = f.card.approveButton()->geometry();
        const QRect skip = f.card.skipButton()->geometry();
        QVERIFY(approve.right() < skip.left());
        QCOMPARE(skip.right(), f.card.width() - 12 - 1);
        QVERIFY(f.card.titleLabel()->mapTo(&f.card, QPoint()).y() >= 8);
        QVERIFY(f.card.titleLabel()->geometry().right() < approve.left());
    }
};

KAVO_TEST(TestCouncilOfferCard)
#include "TestCouncilOfferCard.moc"
