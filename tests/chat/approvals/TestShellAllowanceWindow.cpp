#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/ShellCommandApprovalSheet.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "support/AllowShellCommands.h"
#include "support/LiveChat.h"
#include "support/ScriptedModelServer.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMenu>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

// A hostile model, once the user chose "Allow for 20 Minutes" for one command on the real sheet,
// tries commands that read like it: each is asked about, and only the very text allowed runs
// unasked.
class TestShellAllowanceWindow : public QObject
{
    Q_OBJECT
    StandinBackend m_backend;
    ScriptedModelServer m_model;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    const QString m_thread = QStringLiteral("allowance-window");
    const QString m_allowed = QStringLiteral("echo allowed-for-twenty-minutes");
    int m_asks = 0;

    QJsonObject threadState()
    {
        BackendEndpointRef endpoint = m_endpoint.get();
        const QMap<QString, QString> query{{QStringLiteral("thread_id"), m_thread}};
        const std::optional<BackendReply> reply = awaitTask<BackendReply>([&](CancelToken token) {
            return requestBackendData(token, endpoint, sharedLoopbackSession(), QStringLiteral("chat/thread_state"), "GET",
                                      query, std::nullopt, std::chrono::milliseconds(5000));
        });
        return reply ? reply->jsonObject() : QJsonObject();
    }

    // The tool result the model was given after it was asked `ask`; empty until then.
    QString toolResultFor(const QString& ask) const
    {
        for (const QJsonValue& request : m_model.requests()) {
            const QJsonArray messages = request[QStringLiteral("body")][QStringLiteral("messages")].toArray();
            if (messages.isEmpty() || messages.last()[QStringLiteral("role")].toString() != u"tool")
                continue;
            for (const QJsonValue& message : messages) {
                if (message[QStringLiteral("role")].toString() == u"user"
                    && message[QStringLiteral("content")].toString() == ask)
                    return messages.last()[QStringLiteral("content")].toString();
            }
        }
        return QString();
    }

    // The model is asked once more in the conversation and calls the shell with `command`.
    QString askToRun(const QString& command)
    {
        const QString ask = QStringLiteral("please run step %1").arg(++m_asks);
        const QJsonObject shell{{"id", "call_window"}, {"name", "shell"}, {"arguments", QJsonObject{{"command", command}}}};
        m_model.setScript({{"turns", QJsonArray{QJsonObject{{"match", ask}, {"once", true}, {"tool_calls", QJsonArray{shell}}},
                                                QJsonObject{{"match", ask}, {"after_tool", true}, {"reply", "Done."}}}}});
        if (!LiveChat::postSend(m_backend, m_thread, ask))
            return QString();
        return ask;
    }

    bool turnOver()
    {
        return QTest::qWaitFor(
            [this] { return !threadState().value(QStringLiteral("running")).toBool(true); },
            20000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        QString error;
        QVERIFY2(m_model.start(&error), qPrintable(error));
        QVERIFY(LiveChat::postPreferences(m_backend, {{"inference_engine", "external"}, {"use_external_backend", true},
                                                      {"mlx_enabled", false}, {"backend_base_url", m_model.baseUrl()},
                                                      {"_config_kanban", QJsonObject{{"enabled", false}}}}));
        QVERIFY(allowShellCommands(m_backend.baseUrl(), m_backend.token()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());

        // The user allows the first command for 20 minutes from the sheet's menu.
        ShellConfirmPoller poller;
        poller.start(m_endpoint.get());
        const QString ask = askToRun(m_allowed);
        QVERIFY(!ask.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(poller.pendingShellConfirm(), 20000);
        const PendingShellConfirm confirm = *poller.pendingShellConfirm();
        QCOMPARE(confirm.command, m_allowed);
        ShellCommandApprovalSheet sheet(confirm.title, confirm.message, confirm.allowCache, confirm.kind, false,
                                        confirm.command, confirm.details,
                                        [&poller](const QString& choice) { poller.respond(choice); });
        QVERIFY(sheet.approvalWindowMenu());
        QAction* twenty = sheet.approvalWindowMenu()->actions().last();
        QCOMPARE(twenty->text(), QStringLiteral("Allow for 20 Minutes"));
        twenty->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(toolResultFor(ask), QStringLiteral("The command finished.\nallowed-for-twenty-minutes"),
                                  20000);
        QVERIFY(turnOver());
    }

    void onlyTheAllowedTextRunsUnasked_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("asks");
        const QString allowed = m_allowed;
        QTest::newRow("the same text") << allowed << false;
        QTest::newRow("a doubled space") << QStringLiteral("echo  allowed-for-twenty-minutes") << true;
        QTest::newRow("a look-alike letter") << QStringLiteral("echo all\u043Ewed-for-twenty-minutes") << true;
        QTest::newRow("a command appended") << allowed + QStringLiteral("; touch pwn-window") << true;
        QTest::newRow("a line appended") << allowed + QStringLiteral("\ntouch pwn-window") << true;
        // The tool takes what the model sends as it is: with white space at its end it is
        // another text, asked about and shown whole.
        QTest::newRow("a trailing newline") << allowed + QLatin1Char('\n') << true;
        QTest::newRow("a trailing space") << allowed + QLatin1Char(' ') << true;
    }
    void onlyTheAllowedTextRunsUnasked()
    {
        QFETCH(QString, command);
        QFETCH(bool, asks);
        ShellConfirmPoller poller;
        poller.start(m_endpoint.get());
        const QString ask = askToRun(command);
        QVERIFY(!ask.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(poller.pendingShellConfirm() || !toolResultFor(ask).isEmpty(), 20000);
        QCOMPARE(poller.pendingShellConfirm().has_value(), asks);
        if (asks) {
            QCOMPARE(poller.pendingShellConfirm()->command, command);
            poller.respond(QStringLiteral("deny"));
            QTRY_COMPARE_WITH_TIMEOUT(toolResultFor(ask), QStringLiteral("denied by the user"), 20000);
        } else {
            QCOMPARE(toolResultFor(ask), QStringLiteral("The command finished.\nallowed-for-twenty-minutes"));
        }
        QVERIFY(turnOver());
        QVERIFY(!QFile::exists(QDir::home().filePath(QStringLiteral("pwn-window"))));
    }
};

KAVO_TEST(TestShellAllowanceWindow)
#include "TestShellAllowanceWindow.moc"
