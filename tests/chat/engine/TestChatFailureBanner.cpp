#include "app/ModelConnectionNotices.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatViewModel.h"
#include "support/RefusingPort.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonObject>
#include <QTest>

// The failure text a dead model server leaves under the chat goes once the server is known to
// answer again, not only after the next reply.
class TestChatFailureBanner : public QObject
{
    Q_OBJECT
private slots:
    void aConfirmedConnectionClearsTheModelFailure()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        const RefusingPort deadModel;
        QVERIFY(deadModel.port() != 0);
        const QString dead = deadModel.url(QStringLiteral("/v1"));
        QVERIFY(LiveChat::postPreferences(backend, {{"inference_engine", "external"}, {"use_external_backend", true},
                                                    {"mlx_enabled", false}, {"backend_base_url", dead}}));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());
        ChatViewModel model;
        QVERIFY(LiveChat::attach(model, endpoint, QStringLiteral("banner-1")));

        bool accepted = false;
        OwnedTask send;
        send.start([&model, &accepted](CancelToken cancel) -> QCoro::Task<> {
            QCoro::Task<bool> request = model.sendMessage(cancel, QStringLiteral("hello"));
            accepted = co_await cancel.task(std::move(request));
        });
        QTRY_VERIFY_WITH_TIMEOUT(accepted, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(model.sendError().has_value(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(model.sendButtonState(), QStringLiteral("send"), 10000);
        QVERIFY(model.sendError()->startsWith(QStringLiteral("Nothing answers at")));

        ModelConnectionNotices::shared().announceConnected();
        QVERIFY(!model.sendError().has_value());
        model.disconnect();
    }
};

KAVO_TEST(TestChatFailureBanner)
#include "TestChatFailureBanner.moc"
