#include "app/AwaitTask.h"
#include "app/BackendRequest.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/ShellCommandApprovalSheet.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/ChatViewModel.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "window/ShellApprovalPresenter.h"

#include <QAbstractButton>
#include <QDialog>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

QJsonObject shellRequest(const QString& id)
{
    return {{"request_id", id}, {"type", "shell"}, {"command", "ls -la"}, {"description", "List files"}, {"timeout_seconds", 60}};
}

} // namespace

// The main window's side of an approval: the sheet appears for a pending shell request, leaves
// when the backend drops it, and a refusal or a closed window answers "deny".
class TestShellApprovalPresenter : public QObject
{
    Q_OBJECT
private slots:
    // The backend drops the request (it gave up waiting): the sheet closes without an answer.
    void sheetFollowsThePendingRequest()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        QPointer<BackendEndpoint> target = &endpoint;
        auto call = [&](const QString& path, const QJsonObject& body) {
            const std::optional<BackendReply> reply = awaitTask<BackendReply>([&](CancelToken token) {
                return requestBackendData(token, target, sharedLoopbackSession(), path, "POST", {}, body,
                                          std::chrono::milliseconds(5000));
            });
            return reply ? reply->jsonObject() : QJsonObject();
        };

        QWidget window;
        window.show();
        ShellConfirmPoller poller;
        ShellApprovalPresenter presenter(&poller, &window);
        QVERIFY(!presenter.dialog());
        poller.start(&endpoint);

        const QString id = call(QStringLiteral("test/approvals/raise"),
                                QJsonObject{{"type", "shell"}, {"command", "ls -la"}, {"description", "List files"}})
                               .value(QStringLiteral("request_id"))
                               .toString();
        QVERIFY(!id.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(presenter.dialog() && presenter.dialog()->isVisible(), 5000);
        QVERIFY(presenter.dialog()->findChild<ShellCommandApprovalSheet*>());
        const QPointer<QDialog> first = presenter.dialog();

        call(QStringLiteral("test/approvals/requests/") + id + QStringLiteral("/drop"), QJsonObject{});
        QTRY_VERIFY_WITH_TIMEOUT(!first, 5000);
        QVERIFY(poller.recentChoices().isEmpty());
    }

    void refusingAnswersDeny()
    {
        QWidget window;
        window.show();
        ShellConfirmPoller poller;
        ShellApprovalPresenter presenter(&poller, &window);
        QSignalSpy delivered(&poller, &ShellConfirmPoller::answerDelivered);

        poller.readPendingReply(shellRequest("r2"));
        QTRY_VERIFY(presenter.dialog() && presenter.dialog()->isVisible());
        auto* sheet = presenter.dialog()->findChild<ShellCommandApprovalSheet*>();
        QVERIFY(sheet && sheet->refuseButton());
        sheet->refuseButton()->click();
        QVERIFY(!poller.hasPendingPrompt());
        QTRY_VERIFY(!presenter.dialog());

        poller.readPendingReply(shellRequest("r3"));
        QTRY_VERIFY(presenter.dialog() && presenter.dialog()->isVisible());
        presenter.dialog()->reject(); // Escape or the close button
        QVERIFY(!poller.hasPendingPrompt());
        QTRY_COMPARE(delivered.size(), 2);
        for (const QList<QVariant>& answer : delivered)
            QCOMPARE(answer.at(1).toString(), QStringLiteral("deny"));
    }

    // End to end: the agent's "/shell" tool waits for the sheet, and the approved command's
    // output comes back as the reply.
    void agentWaitsForTheApproval()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        ChatViewModel model;
        model.connect(&endpoint, QStringLiteral("approval-live"));
        QVERIFY(QTest::qWaitFor([&] { return !model.isConnecting() && model.isStreamRunning(); }, 15000));

        QWidget window;
        window.show();
        ShellConfirmPoller poller;
        poller.start(&endpoint);
        ShellApprovalPresenter presenter(&poller, &window);

        auto send = [&](CancelToken token) { return model.sendMessage(token, QStringLiteral("/shell echo approved-from-sheet")); };
        QCOMPARE(awaitTask<bool>(send), std::optional(true));
        QTRY_VERIFY_WITH_TIMEOUT(presenter.dialog() && presenter.dialog()->isVisible(), 15000);
        auto* sheet = presenter.dialog()->findChild<ShellCommandApprovalSheet*>();
        QVERIFY(sheet && sheet->primaryControl());
        QVERIFY(sheet->isAncestorOf(sheet->refuseButton()));
        sheet->primaryControl()->click();

        QTRY_VERIFY_WITH_TIMEOUT(!model.messages().isEmpty() && model.sendButtonState() == QLatin1String("send")
                                     && model.messages().last().text.contains(QLatin1String("approved-from-sheet")),
                                 15000);
        QTRY_VERIFY(!presenter.dialog());
    }
};

KAVO_TEST(TestShellApprovalPresenter)
#include "TestShellApprovalPresenter.moc"
