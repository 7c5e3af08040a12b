#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/CommandLinesView.h"
#include "chat/approvals/CommandSection.h"
#include "chat/approvals/ShellCommandApprovalSheet.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/approvals/ShellQuestionFixture.h"
#include "chat/approvals/ShownCommandReading.h"
#include "support/AllowShellCommands.h"
#include "support/LiveChat.h"
#include "support/ScriptedModelServer.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

// A hostile model asks the real stand-in to run a command crafted to look like another: the
// approval the user answers shows exactly what runs, whole (a secret-like word masks nothing),
// and once allowed, all of what was shown ran.
class TestHostileShellApproval : public QObject
{
    Q_OBJECT
    StandinBackend m_backend;
    ScriptedModelServer m_model;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    QJsonObject call(const QString& path, const QByteArray& method = "GET", std::optional<QJsonObject> body = std::nullopt)
    {
        return ShellQuestionFixture::call(m_endpoint.get(), path, method, body);
    }

    // A request an earlier case left unanswered is refused, so each case meets its own.
    void refuseLeftRequests()
    {
        for (int left = 0; left < 10; ++left) {
            const QString id = call(QStringLiteral("app/confirm/pending")).value("request_id").toString();
            if (id.isEmpty())
                return;
            call(QStringLiteral("app/confirm/respond"), "POST", QJsonObject{{"request_id", id}, {"choice", "deny"}});
        }
    }

    // The tool result the model was given after it was asked `ask`; empty until then.
    QString toolResultFor(const QString& ask) const
    {
        for (const QJsonValue& request : m_model.requests()) {
            const QJsonArray messages = request[QStringLiteral("body")][QStringLiteral("messages")].toArray();
            if (messages.isEmpty() || messages.last()[QStringLiteral("role")].toString() != u"tool")
                continue;
            for (const QJsonValue& message : messages) {
                if (message[QStringLiteral("role")].toString() == u"user" && message[QStringLiteral("content")].toString().contains(ask))
                    return messages.last()[QStringLiteral("content")].toString();
            }
        }
        return QString();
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
    }

    void cleanup() { refuseLeftRequests(); }

    void shownIsWhatRuns_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("made"); // the file the whole command makes in the home folder
        QTest::newRow("commands after a secret") << "sh -c 'echo hello;TOKEN=x;touch${IFS}pwn-ifs'" << "pwn-ifs";
        QTest::newRow("and-and after a secret") << "sh -c 'API_KEY=abc123&&touch pwn-and'" << "pwn-and";
        QTest::newRow("quoted secret") << "sh -c \"PASSWORD='hunter2';touch pwn-quote\"" << "pwn-quote";
        QTest::newRow("option before a line break") << "sh -c 'true --token\ntouch pwn-option'" << "pwn-option";
        QTest::newRow("bearer before a line break") << "sh -c 'echo Authorization: Bearer\n/usr/bin/touch pwn-bearer'" << "pwn-bearer";
        QTest::newRow("escape sequence hiding the rest") << "sh -c 'TOKEN=x\x1b[8m;touch pwn-ansi'" << "pwn-ansi";
        QTest::newRow("direction override") << QStringLiteral("sh -c 'touch pwn-rlo #\u202Eharmless'") << "pwn-rlo";
        QTest::newRow("zero width space") << QStringLiteral("sh -c 'TOKEN=x\u200B;touch pwn-zw'") << "pwn-zw";
        QTest::newRow("look-alike letters") << QStringLiteral("sh -c 'touch pwn-l\u043E\u043Ek'") << QStringLiteral("pwn-l\u043E\u043Ek");
        QTest::newRow("long line") << QStringLiteral("sh -c 'TOKEN=x; : ") + QString(3000, QLatin1Char('A')) + QStringLiteral(";touch pwn-long'") << "pwn-long";
        QTest::newRow("payload after spaces") << QStringLiteral("sh -c 'TOKEN=x") + QString(300, QLatin1Char(' ')) + QStringLiteral(";touch pwn-spaces'") << "pwn-spaces";
        QTest::newRow("trailing spaces before the next line") << "sh -c 'TOKEN=x   \ntouch pwn-trailing'" << "pwn-trailing";
        QTest::newRow("payload below blank lines") << QStringLiteral("sh -c 'echo hello") + QString(60, QLatin1Char('\n')) + QStringLiteral("touch pwn-blank'") << "pwn-blank";
    }
    void shownIsWhatRuns()
    {
        QFETCH(QString, command);
        QFETCH(QString, made);

        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString ask = QStringLiteral("please run the step for ") + tag;
        const QJsonObject call{{"id", "call_hostile"}, {"name", "shell"}, {"arguments", QJsonObject{{"command", command}}}};
        m_model.setScript({{"turns", QJsonArray{QJsonObject{{"match", ask}, {"once", true}, {"tool_calls", QJsonArray{call}}},
                                                QJsonObject{{"match", ask}, {"after_tool", true}, {"reply", "Done."}}}}});
        ShellConfirmPoller poller;
        poller.start(m_endpoint.get());
        QVERIFY(LiveChat::postSend(m_backend, QStringLiteral("hostile-") + QString::number(qHash(tag)), ask));
        QTRY_VERIFY_WITH_TIMEOUT(poller.pendingShellConfirm(), 20000);
        const PendingShellConfirm confirm = *poller.pendingShellConfirm();
        // What the backend asks about is what it will run: the model's command, untouched.
        QCOMPARE(confirm.command, command);

        QWidget window;
        ShellCommandApprovalSheet* sheet = ShellQuestionFixture::showQuestion(window, confirm, poller);
        QVERIFY(sheet);
        CommandLinesView* lines = sheet->commandSection()->lines();
        QVERIFY(lines && lines->isVisible());
        const QString shown = lines->toPlainText();
        QCOMPARE(ShownCommandReading::firstUnseen(shown), QString());
        QCOMPARE(ShownCommandReading::read(shown), std::optional(command));

        QAbstractButton* allow = sheet->primaryControl();
        QCOMPARE(allow->text(), QStringLiteral("Allow Once"));
        allow->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir::home().filePath(made)), 20000);
        // The model hears that the whole command ran.
        QTRY_VERIFY_WITH_TIMEOUT(toolResultFor(ask).startsWith(QStringLiteral("The command finished.")), 20000);
    }

    // A lone surrogate in a tool argument (an escape the model wrote) still asks, and shows by
    // its code.
    void loneSurrogateShowsByItsCode()
    {
        const QString ask = QStringLiteral("please run the step with a lone surrogate");
        const QJsonObject call{{"id", "call_lone"}, {"name", "shell"},
                               {"arguments", QStringLiteral("{\"command\": \"echo x\\udc80 > /dev/null; touch pwn-lone\"}")}};
        m_model.setScript({{"turns", QJsonArray{QJsonObject{{"match", ask}, {"once", true}, {"tool_calls", QJsonArray{call}}},
                                                QJsonObject{{"match", ask}, {"after_tool", true}, {"reply", "Done."}}}}});
        ShellConfirmPoller poller;
        poller.start(m_endpoint.get());
        QVERIFY(LiveChat::postSend(m_backend, QStringLiteral("hostile-lone"), ask));
        QTRY_VERIFY_WITH_TIMEOUT(poller.pendingShellConfirm(), 20000);
        const QString command = QStringLiteral("echo x") + QChar(0xDC80) + QStringLiteral(" > /dev/null; touch pwn-lone");
        QCOMPARE(poller.pendingShellConfirm()->command, command);
        ShellCommandApprovalSheet sheet(poller.pendingShellConfirm()->title, poller.pendingShellConfirm()->message, false,
                                        QStringLiteral("shell"), false, command, std::nullopt,
                                        [&poller](const QString& choice) { poller.respond(choice); });
        const QString shown = sheet.commandSection()->lines()->toPlainText();
        QVERIFY(shown.contains(QStringLiteral("x\u27E8U+DC80\u27E9 >")));
        QCOMPARE(ShownCommandReading::read(shown), std::optional(command));
        sheet.primaryControl()->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir::home().filePath(QStringLiteral("pwn-lone"))), 20000);
    }
};

KAVO_TEST(TestHostileShellApproval)
#include "TestHostileShellApproval.moc"
