#include "app/AwaitTask.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatKnowledgeNudge.h"
#include "chat/engine/ChatSend.h"
#include "chat/engine/ChatViewModel.h"
#include "platform/UserDefaults.h"
#include "support/ChatFixtures.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using MultipartResponse = ChatSend::MultipartMessageResponse;

namespace {

// Opens the binding state that the connect sequence normally sets.
class SendModel : public ChatViewModel
{
public:
    using ChatViewModel::setBackend;
    using ChatViewModel::setCurrentThreadID;
};

const QString kNoModelStart = QStringLiteral("No language model is configured");

int countUsers(const QList<ChatMessage>& messages)
{
    return int(std::count_if(messages.begin(), messages.end(), [](const ChatMessage& m) { return m.isUser(); }));
}

// The parts of a multipart body: each part's header block and its content.
QList<QPair<QByteArray, QByteArray>> multipartParts(const QByteArray& body, const QByteArray& boundary)
{
    QList<QPair<QByteArray, QByteArray>> parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype start = at + delimiter.size();
        if (body.mid(start, 2) == "--")
            break;
        const qsizetype next = body.indexOf("\r\n" + delimiter, start);
        if (next < 0)
            break;
        const QByteArray part = body.mid(start + 2, next - start - 2);
        const qsizetype split = part.indexOf("\r\n\r\n");
        parts.append({part.left(split), part.mid(split + 4)});
        at = next + 2;
    }
    return parts;
}

} // namespace

class TestChatSend : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;

private slots:
    void initTestCase()
    {
        // Replies stream word by word, slowly enough to stop one halfway.
        qputenv("KAVO_TEST_HOST", "1");
        qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.04");
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
    }

    void uploadVerdicts_data()
    {
        QTest::addColumn<std::optional<MultipartResponse>>("response");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("undecodable body") << std::optional<MultipartResponse>() << true << QString();
        QTest::newRow("queued") << std::optional(multipartResponse(true, true, QStringList{})) << true << QString();
        QTest::newRow("queued, ok absent") << std::optional(multipartResponse({}, true, {})) << true << QString();
        QTest::newRow("queued with file errors") << std::optional(multipartResponse(true, true, QStringList{"a.png: too big"})) << true
                                                 << "Some attachments failed: a.png: too big";
        QTest::newRow("queued, ok false") << std::optional(multipartResponse(false, true, {})) << false << "Failed to send attachment.";
        QTest::newRow("not queued, errors") << std::optional(multipartResponse({}, false, QStringList{"a", "b"})) << false
                                            << "Some attachments failed: a; b";
        QTest::newRow("not queued") << std::optional(multipartResponse({}, {}, {})) << false << "Failed to send attachment.";
        // A backend that answers a plain {"ok": true} took the message.
        QTest::newRow("ok true without queued") << std::optional(multipartResponse(true, {}, {})) << true << QString();
        QTest::newRow("ok true, errors, not queued") << std::optional(multipartResponse(true, false, QStringList{"x"})) << false
                                                     << "Some attachments failed: x";
    }
    void uploadVerdicts()
    {
        QFETCH(std::optional<MultipartResponse>, response);
        QFETCH(bool, accepted);
        QFETCH(QString, shown);
        const ChatSend::UploadVerdict verdict = ChatSend::uploadVerdict(response);
        QCOMPARE(verdict.accepted, accepted);
        QCOMPARE(verdict.errorText.value_or(QString()), shown);
    }

    void backendNumbering()
    {
        SendModel model;
        ChatMessage withImage = userMessage(QString());
        withImage.imageURLs = {QUrl(QStringLiteral("http://127.0.0.1/a.png"))};
        const QList<ChatMessage> messages{userMessage(QStringLiteral("hi")),
                                          agentMessage(QStringLiteral(" InIt ")),
                                          withImage,
                                          ChatMessage(QStringLiteral("Reading"), false, BubbleType::tool),
                                          userMessage(QStringLiteral("init")),
                                          agentMessage(QStringLiteral("reply"))};
        model.setMessages(messages);
        const QList<std::optional<int>> expected{0, std::nullopt, 1, std::nullopt, std::nullopt, 2};
        for (qsizetype i = 0; i < messages.size(); ++i)
            QCOMPARE(model.backendMessageIndex(model.messages().at(i).id()), expected.at(i));
        QCOMPARE(model.backendMessageIndex(QUuid::createUuid()), std::nullopt);
    }

    void composerClearHandshake()
    {
        SendModel model;
        model.setMessages({userMessage("a"), agentMessage("b"), userMessage("c"), userMessage("d")});
        // A plain send waits for one more user message; a reload that shows it acknowledges.
        model.send()->beginAwaitingComposerClear(false);
        QCOMPARE(model.send()->composerClearExpectedUserMessageCount(), std::optional(4));
        model.send()->acknowledgeComposerClearFromHistory();
        QVERIFY(model.awaitingComposerClearAfterSend());
        model.showSendError(QStringLiteral("old"));
        QList<ChatMessage> more = model.messages();
        more.append(userMessage("e"));
        model.setMessages(more);
        model.send()->acknowledgeComposerClearFromHistory();
        QVERIFY(!model.awaitingComposerClearAfterSend());
        QCOMPARE(model.send()->composerClearExpectedUserMessageCount(), std::nullopt);
        QCOMPARE(model.composerClearTick(), quint64(1));
        QCOMPARE(model.sendError(), std::nullopt);
        // Not awaiting: nothing happens.
        model.send()->acknowledgeComposerClear();
        QCOMPARE(model.composerClearTick(), quint64(1));

        // An edit replaces the last user message: the count stays, and edit mode ends on the echo.
        model.send()->beginAwaitingComposerClear(true);
        QCOMPARE(model.send()->composerClearExpectedUserMessageCount(), std::optional(4));
        QVERIFY(model.send()->pendingEditSendAck());
        model.setIsEditing(true);
        const quint64 replaceTick = model.editComposerReplaceTick();
        model.send()->acknowledgeComposerClear();
        QVERIFY(!model.isEditing());
        QVERIFY(!model.send()->pendingEditSendAck());
        QCOMPARE(model.editComposerReplaceTick(), replaceTick + 1);
        QCOMPARE(model.composerClearTick(), quint64(2));
    }

    void expiredEditLeavesEditMode()
    {
        SendModel model;
        model.send()->beginAwaitingComposerClear(true);
        model.setIsEditing(true);
        model.showSendError(QStringLiteral("Edit session expired. Choose Edit again and resend."));
        QVERIFY(!model.isEditing());
        QVERIFY(!model.send()->pendingEditSendAck());
        QCOMPARE(model.editComposerReplaceTick(), quint64(1));
        QCOMPARE(model.sendErrorRevision(), quint64(1));
    }

    void guardsRefuseWhileBusy()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "{\"ok\":true}"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        SendModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID(QStringLiteral("t1"));
        model.setMessages({userMessage(QStringLiteral("hello"))});
        model.send()->beginAwaitingComposerClear(false);
        auto edit = [&](CancelToken token) -> QCoro::Task<bool> {
            co_await model.send()->beginEditLastMessageTask(token);
            co_return true;
        };
        auto regenerate = [&](CancelToken token) -> QCoro::Task<bool> {
            co_await model.send()->regenerateTask(token);
            co_return true;
        };
        QVERIFY(awaitTask<bool>(edit));
        QCOMPARE(model.sendError(), std::optional(QStringLiteral("Wait for your message to finish sending before editing.")));
        QVERIFY(awaitTask<bool>(regenerate));
        QCOMPARE(model.sendError(), std::optional(QStringLiteral("Wait for your message to finish sending before regenerating.")));
        model.setIsEditing(true);
        model.cancelEditLastMessage();
        QVERIFY(model.isEditing());

        model.send()->acknowledgeComposerClear();
        model.setIsEditing(false);
        model.setSendButtonState(QStringLiteral("stop"));
        QVERIFY(awaitTask<bool>(edit));
        QCOMPARE(model.sendError(), std::optional(QStringLiteral("Wait for the current reply to finish before editing.")));
        QVERIFY(server.requests.isEmpty());

        QVERIFY(!model.canRetryInterruptedReply(true));
        model.setInterruptedStripVisible(true);
        QVERIFY(model.canRetryInterruptedReply(true));
        QVERIFY(!model.canRetryInterruptedReply(false));
    }

    void jsonSendBodies()
    {
        QByteArray reply = "{\"ok\":true}";
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, reply); });
        QUrl base = server.baseUrl();
        base.setHost(QStringLiteral("localhost"));
        StaticBackendEndpoint endpoint(base, QStringLiteral("tok"));
        SendModel model;
        model.setBackend(&endpoint);
        auto plain = [&](CancelToken token) { return model.sendMessage(token, QStringLiteral("hi")); };
        QCOMPARE(awaitTask<bool>(plain), std::optional(true));
        QCOMPARE(server.requests.last().target, QByteArray("/send"));
        QCOMPARE(server.requests.last().headers.value("x-auth-token"), QByteArray("tok"));
        QCOMPARE(QJsonDocument::fromJson(server.requests.last().body).object(),
                 QJsonObject({{"text", "hi"}, {"research_mode", false}}));
        QVERIFY(model.awaitingComposerClearAfterSend());

        // A reply that ran a command clears the composer at once.
        reply = "{\"ok\":true,\"command\":\"/clear\"}";
        model.setCurrentThreadID(QStringLiteral("t9"));
        const QJsonObject focus{{"corpus", "notes"}};
        auto full = [&](CancelToken token) { return model.sendMessage(token, QStringLiteral("x"), true, true, focus, std::nullopt, focus); };
        QCOMPARE(awaitTask<bool>(full), std::optional(true));
        QCOMPARE(QJsonDocument::fromJson(server.requests.last().body).object(),
                 QJsonObject({{"text", "x"}, {"research_mode", true}, {"edit_last", true}, {"thread_id", "t9"},
                              {"knowledge_focus", focus}, {"results_focus", focus}}));
        QVERIFY(!model.awaitingComposerClearAfterSend());
        QCOMPARE(model.composerClearTick(), quint64(1));

        // A refused send keeps the composer (no handshake) and shows the backend's text.
        server.setHandler([](const ScriptedHttpServer::Request& request) {
            if (request.target == "/health")
                return ScriptedHttpServer::json(200, "{\"ok\":true}");
            return ScriptedHttpServer::json(409, "{\"message\":\"  \",\"error\":\"thread_busy\"}");
        });
        QCOMPARE(awaitTask<bool>(plain), std::optional(false));
        QCOMPARE(model.sendError(), std::optional(QStringLiteral("Wait for the current reply to finish before sending again.")));
        QVERIFY(!model.awaitingComposerClearAfterSend());
        QCOMPARE(server.requests.last().target, QByteArray("/health"));
    }

    void stopWithoutThreadSendsNoBody()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "{\"ok\":true}"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        SendModel model;
        model.setBackend(&endpoint);
        model.stopGeneration();
        QVERIFY(QTest::qWaitFor([&] { return !model.isSendingAction() && server.requests.size() == 1; }, 5000));
        QCOMPARE(server.requests[0].target, QByteArray("/trigger_stop"));
        QCOMPARE(server.requests[0].body, QByteArray());
        model.setCurrentThreadID(QStringLiteral("t2"));
        model.sendMessageAction(QStringLiteral("thumbs_up"), 3);
        QVERIFY(QTest::qWaitFor([&] { return !model.isSendingAction() && server.requests.size() == 2; }, 5000));
        QCOMPARE(QJsonDocument::fromJson(server.requests[1].body).object(),
                 QJsonObject({{"action", "thumbs_up"}, {"message_index", 3}, {"thread_id", "t2"}}));
    }

    void retryStopsThenRegenerates()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "{\"ok\":true}"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        SendModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID(QStringLiteral("t5"));
        // Without the interrupted strip nothing is sent.
        model.retryInterruptedReply();
        QVERIFY(QTest::qWaitFor([&] { return !model.isSendingAction(); }, 5000));
        QVERIFY(server.requests.isEmpty());
        model.setInterruptedStripVisible(true);
        model.retryInterruptedReply();
        QVERIFY(QTest::qWaitFor([&] { return !model.isSendingAction() && server.requests.size() == 2; }, 5000));
        QCOMPARE(server.requests[0].target, QByteArray("/trigger_stop"));
        QCOMPARE(server.requests[1].target, QByteArray("/regenerate"));
        QCOMPARE(server.requests[1].body, QByteArray("{\"thread_id\":\"t5\"}"));
    }

    void dismissedNudgeIsRemembered()
    {
        SendModel model;
        model.knowledgeNudge()->dismissAttachmentKbNudge();
        StudyAttachmentTarget target;
        target.attachmentId = QStringLiteral("att1");
        target.filename = QStringLiteral("a.pdf");
        target.threadID = QStringLiteral("t6");
        model.knowledgeNudge()->setAttachmentKbIngestNudge(target);
        model.knowledgeNudge()->dismissAttachmentKbNudge();
        QCOMPARE(model.knowledgeNudge()->attachmentKbIngestNudge(), std::nullopt);
        QCOMPARE(UserDefaults::standard().value(QStringLiteral("kavo_kb_nudge_dismissed_t6_att1")), QVariant(true));
    }

    void regenerateFailureShownOverOlderError()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(500, "{\"error\":\"boom\"}"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        SendModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID(QStringLiteral("t3"));
        model.showSendError(QStringLiteral("An older problem."));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^regenerate HTTP 500")));
        model.regenerate();
        QVERIFY(QTest::qWaitFor([&] { return !model.isSendingAction(); }, 5000));
        QCOMPARE(model.sendError(), std::optional(QStringLiteral("Could not regenerate — wait for the current reply to finish.")));
        QCOMPARE(model.sendErrorRevision(), quint64(2));
    }

    void multipartWireFormat()
    {
        QTemporaryDir dir;
        const QString awkward = QStringLiteral("report \"final\"\r\nv2 – ü.txt");
        QFile file(dir.filePath(awkward));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("line one\r\nline two");
        file.close();
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::json(200, "{\"ok\":true,\"queued\":true,\"file_errors\":[]}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        SendModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID(QStringLiteral("t4"));
        auto send = [&](CancelToken token) {
            return model.sendMessageWithAttachments(token, QStringLiteral("see \"this\""), {QUrl::fromLocalFile(file.fileName())}, false, true);
        };
        QCOMPARE(awaitTask<bool>(send), std::optional(true));
        QVERIFY(model.send()->pendingEditSendAck());
        QCOMPARE(server.requests.size(), 1);
        const ScriptedHttpServer::Request& request = server.requests[0];
        QCOMPARE(request.target, QByteArray("/message"));
        const QByteArray contentType = request.headers.value("content-type");
        QVERIFY2(contentType.startsWith("multipart/form-data; boundary="), contentType.constData());
        QByteArray boundary = contentType.mid(contentType.indexOf("boundary=") + 9);
        if (boundary.startsWith('"'))
            boundary = boundary.mid(1, boundary.size() - 2);
        QCOMPARE(boundary.size(), 36);
        QCOMPARE(boundary, boundary.toUpper());
        const auto parts = multipartParts(request.body, boundary);
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0].first, QByteArray("Content-Disposition: form-data; name=\"text\""));
        QCOMPARE(parts[0].second, QByteArray("see \"this\""));
        QCOMPARE(parts[1].first, QByteArray("Content-Disposition: form-data; name=\"edit_last\""));
        QCOMPARE(parts[2].second, QByteArray("t4"));
        // Quote, CR and LF of the name cannot end the quoted value or start a header.
        QCOMPARE(parts[3].first, QByteArray("Content-Disposition: form-data; name=\"files\"; filename=\"report %22final%22%0D%0Av2 – ü.txt\"\r\n"
                                            "Content-Type: text/plain"));
        QCOMPARE(parts[3].second, QByteArray("line one\r\nline two"));
    }

    void unreadableAndOversizedFilesSendNothing()
    {
        QTemporaryDir dir;
        QFile big(dir.filePath(QStringLiteral("big.bin")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(ChatSend::kMaxUploadBytes + 1)); // sparse: nothing is written
        big.close();
        ScriptedHttpServer server;
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        SendModel model;
        model.setBackend(&endpoint);
        auto missing = [&](CancelToken token) {
            return model.sendMessageWithAttachments(token, QStringLiteral("x"), {QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.txt")))});
        };
        QCOMPARE(awaitTask<bool>(missing), std::optional(false));
        QCOMPARE(model.sendError(), std::optional(QStringLiteral("Could not read gone.txt.")));
        auto tooBig = [&](CancelToken token) {
            return model.sendMessageWithAttachments(token, QStringLiteral("x"), {QUrl::fromLocalFile(big.fileName())});
        };
        QCOMPARE(awaitTask<bool>(tooBig), std::optional(false));
        QCOMPARE(model.sendError(), std::optional(QStringLiteral("File too large (max 500 MB).")));
        QVERIFY(server.requests.isEmpty());
        QVERIFY(!model.awaitingComposerClearAfterSend());
    }

    void sendStreamsReplyFromStandin()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        SendModel model;
        QVERIFY(LiveChat::attach(model, endpoint, QStringLiteral("send-text")));
        auto send = [&](CancelToken token) { return model.sendMessage(token, QStringLiteral("hello there")); };
        QCOMPARE(awaitTask<bool>(send), std::optional(true));
        QVERIFY(LiveChat::waitTurnOver(model));
        QVERIFY(LiveChat::lastAgent(model)->text.startsWith(kNoModelStart));
        QCOMPARE(countUsers(model.messages()), 1);
        QVERIFY(!model.awaitingComposerClearAfterSend());
        QVERIFY(model.composerClearTick() >= 1);
        QCOMPARE(model.sendError(), std::nullopt);
    }

    void repeatedTextAfterAFailedTurnIsShownAgain()
    {
        // A model the backend cannot reach: each turn fails and leaves the user's message last.
        // A second backend needs a home of its own.
        QTemporaryDir home;
        const QByteArray ownHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        qputenv("KAVO_OPENAI_BASE_URL", "http://127.0.0.1:9/v1");
        qputenv("KAVO_OPENAI_MODEL", "unreachable");
        StandinBackend failing;
        const bool started = failing.start();
        qputenv("HOME", ownHome);
        qunsetenv("KAVO_OPENAI_BASE_URL");
        qunsetenv("KAVO_OPENAI_MODEL");
        QVERIFY2(started, qPrintable(failing.standardError()));
        StaticBackendEndpoint endpoint(failing.baseUrl(), failing.token());
        SendModel model;
        QVERIFY(LiveChat::attach(model, endpoint, QStringLiteral("send-repeat")));
        auto send = [&](CancelToken token) { return model.sendMessage(token, QStringLiteral("same words")); };
        for (int sent = 1; sent <= 2; ++sent) {
            QCOMPARE(awaitTask<bool>(send), std::optional(true));
            QTRY_VERIFY2_WITH_TIMEOUT(model.sendError().has_value() && model.sendButtonState() == QLatin1String("send"),
                                      qPrintable(QStringLiteral("send %1: error \"%2\", button \"%3\", %4 messages; stand-in said: %5")
                                                     .arg(sent)
                                                     .arg(model.sendError().value_or(QStringLiteral("none")), model.sendButtonState())
                                                     .arg(model.messages().size())
                                                     .arg(failing.standardError().right(2000))),
                                      15000);
            QTRY_COMPARE(countUsers(model.messages()), sent);
            QVERIFY(model.messages().constLast().isUser());
            model.setSendError(std::nullopt);
        }
    }

    void uploadWithAwkwardNameToStandin()
    {
        QTemporaryDir dir;
        const QString awkward = QStringLiteral("a \"b\"\r\nc ü.txt");
        QFile file(dir.filePath(awkward));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("contents");
        file.close();
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        SendModel model;
        QVERIFY(LiveChat::attach(model, endpoint, QStringLiteral("send-upload")));
        auto send = [&](CancelToken token) {
            return model.sendMessageWithAttachments(token, QStringLiteral("see file"), {QUrl::fromLocalFile(file.fileName())});
        };
        QCOMPARE(awaitTask<bool>(send), std::optional(true));
        QVERIFY(LiveChat::waitTurnOver(model));
        QCOMPARE(model.sendError(), std::nullopt);
        const auto user = std::find_if(model.messages().begin(), model.messages().end(), [](const ChatMessage& m) { return m.isUser(); });
        QVERIFY(user != model.messages().end());
        QCOMPARE(user->text, QStringLiteral("see file"));
        QCOMPARE(user->fileAttachments.size(), 1);
        // The backend drops the line break; the quotes and the unicode arrive intact.
        QCOMPARE(user->fileAttachments[0].filename, QStringLiteral("a \"b\"c ü.txt"));
    }

    void stopRegenerateAndEditOnStandin()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        SendModel model;
        const QString thread = QStringLiteral("send-controls");
        QVERIFY(LiveChat::attach(model, endpoint, thread));

        // Stop: the reply ends early with what had arrived.
        auto send = [&](CancelToken token) { return model.sendMessage(token, QStringLiteral("first")); };
        QCOMPARE(awaitTask<bool>(send), std::optional(true));
        QVERIFY(QTest::qWaitFor([&] { return model.sendButtonState() == QLatin1String("stop"); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return LiveChat::lastAgent(model) && !LiveChat::lastAgent(model)->text.isEmpty(); }, 10000));
        model.stopGeneration();
        QVERIFY(LiveChat::waitTurnOver(model));
        // The backend answers the stop once the turn is over.
        QVERIFY(QTest::qWaitFor([&] { return !model.isSendingAction(); }, 10000));
        const QString stopped = LiveChat::lastAgent(model)->text;
        QVERIFY2(stopped.size() < 120, qPrintable(stopped));

        // Regenerate: the reply is made again, in full, after the same user message.
        model.regenerate();
        QVERIFY2(QTest::qWaitFor([&] {
                     const std::optional<ChatMessage> agent = LiveChat::lastAgent(model);
                     return agent && agent->text.size() > 150 && !agent->isStreaming
                            && model.sendButtonState() == QLatin1String("send");
                 }, 15000),
                 qPrintable(model.sendError().value_or(QStringLiteral("no error"))));
        QCOMPARE(model.sendError(), std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return countUsers(model.messages()) == 1; }, 5000));

        // Edit the last message: the composer gets its text, the resend replaces it.
        model.beginEditLastMessage();
        QVERIFY(QTest::qWaitFor([&] { return model.isEditing(); }, 5000));
        QCOMPARE(model.editComposerText(), QStringLiteral("first"));
        auto edited = [&](CancelToken token) { return model.sendMessage(token, QStringLiteral("second"), false, model.isEditing()); };
        QCOMPARE(awaitTask<bool>(edited), std::optional(true));
        QVERIFY(QTest::qWaitFor([&] { return !model.isEditing(); }, 10000));
        QVERIFY(LiveChat::waitTurnOver(model));
        QVERIFY(QTest::qWaitFor([&] {
            const auto user = std::find_if(model.messages().begin(), model.messages().end(), [](const ChatMessage& m) { return m.isUser(); });
            return countUsers(model.messages()) == 1 && user->text == QLatin1String("second");
        }, 10000));
    }
};

KAVO_TEST(TestChatSend)
#include "TestChatSend.moc"
