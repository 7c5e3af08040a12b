#include "app/AwaitTask.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatHistory.h"
#include "chat/engine/ChatKnowledgeNudge.h"
#include "chat/engine/ChatRequests.h"
#include "chat/engine/ChatSend.h"
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/MessageTimeText.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

class TurnModel : public ChatViewModel
{
public:
    void bind(const QString& threadID) { setCurrentThreadID(threadID); }
    void attach(BackendEndpoint* endpoint) { setBackend(endpoint); }
    void transitioning(bool on) { setIsTransitioning(on); }

    void feed(const QJsonObject& event) { handleStreamEvent(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact))); }
    void add(const QString& text, bool isUser, const QString& bubbleType = {})
    {
        QJsonObject event{{"type", "message_add"}, {"text", text}, {"is_user", isUser}};
        if (!bubbleType.isEmpty())
            event.insert("bubble_type", bubbleType);
        feed(event);
    }
    void chunk(const QString& text) { feed({{"type", "chunk"}, {"text", text}}); }
    // A question, a first answer and a tool, then text: that text opens a new agent bubble.
    bool replyAfterATool()
    {
        add("q", true);
        add("Looking.", false);
        append(tool("c1"));
        chunk("Found it.");
        return QTest::qWaitFor([this] { return messages().size() == 4; });
    }
    void update(const QString& text) { feed({{"type", "message_update"}, {"text", text}}); }
    void append(ChatMessage message)
    {
        modifyMessages([&message](QList<ChatMessage>& list) { list.append(message); });
    }
    ChatMessage tool(const QString& callID, bool streaming = true)
    {
        ChatMessage message(QStringLiteral("read_file"), false, BubbleType::tool);
        message.toolCallID = callID;
        message.isStreaming = streaming;
        return message;
    }
};

// Counts the finished-reply notifications posted while it lives.
struct ReplyReadyCounter
{
    QObject context;
    int count = 0;
    QVariantMap lastInfo;
    ReplyReadyCounter()
    {
        ChatViewModel::replyReadyPoster() = [this](const QString& title, const QString& body) {
            ++count;
            lastInfo = {{QStringLiteral("title"), title}, {QStringLiteral("body"), body}};
        };
    }
    ~ReplyReadyCounter() { ChatViewModel::replyReadyPoster() = {}; }
};

// A turn model on thread "t-1" of a backend that takes every request.
struct ModelOnAcceptingBackend
{
    ScriptedHttpServer server{[](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "{\"ok\":true}"); }};
    StaticBackendEndpoint endpoint;
    TurnModel model;
    ModelOnAcceptingBackend()
    {
        endpoint.setReady(server.baseUrl(), "k");
        model.attach(&endpoint);
        model.bind("t-1");
    }
};

void setReveal(bool on) { UserDefaults::standard().setValue(QStringLiteral("kavo_motion_chat_streaming_reveal"), on); }

} // namespace

class TestChatTurnEvents : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        setReveal(false);
        ChatViewModel::finishedReplySpeech() = {};
    }

    void blankUserCaptionIsDroppedOnlyWithAttachments()
    {
        TurnModel model;
        model.feed({{"type", "message_add"}, {"text", "   "}, {"is_user", true},
                    {"image_urls", QJsonArray{"data:image/png;base64,AAAA"}}});
        model.add("   ", true);
        QCOMPARE(model.messages().size(), 2);
        QCOMPARE(model.messages().at(0).text, QString());
        QCOMPARE(model.messages().at(0).imageURLs.size(), 1);
        QCOMPARE(model.messages().at(1).text, QStringLiteral("   "));
    }

    void userEchoOfTheLastMessageAppendsNothing()
    {
        TurnModel model;
        const QJsonArray images{"http://127.0.0.1:1/a/one.png", "http://127.0.0.1:1/b/two.png"};
        const QJsonArray reordered{"http://localhost:2/x/two.png", "http://localhost:2/y/one.png"};
        model.feed({{"type", "message_add"}, {"text", "hi"}, {"is_user", true}, {"image_urls", images}});
        model.feed({{"type", "message_add"}, {"text", "hi"}, {"is_user", true}, {"image_urls", reordered}});
        QCOMPARE(model.messages().size(), 1);
        model.add("hi again", true);
        QCOMPARE(model.messages().size(), 2);
    }

    void repeatedTextOfASendInFlightIsANewMessage_data()
    {
        QTest::addColumn<bool>("echoBeforeReply");
        QTest::newRow("echo after the send's reply") << false;
        QTest::newRow("echo before the send's reply") << true;
    }
    void repeatedTextOfASendInFlightIsANewMessage()
    {
        QFETCH(bool, echoBeforeReply);
        TurnModel model;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) {
            if (echoBeforeReply)
                model.add("same words", true);
            return ScriptedHttpServer::json(200, "{\"ok\":true}");
        });
        StaticBackendEndpoint endpoint;
        endpoint.setReady(server.baseUrl(), "k");
        model.attach(&endpoint);
        model.bind("t-1");
        // The earlier message of the same text, whose turn failed: no reply follows it.
        model.add("same words", true);
        auto send = [&](CancelToken token) { return model.sendMessage(token, QStringLiteral("same words")); };
        QCOMPARE(awaitTask<bool>(send), std::optional(true));
        if (!echoBeforeReply)
            model.add("same words", true);
        QCOMPARE(model.messages().size(), 2);
        QVERIFY(model.messages().at(0).id() != model.messages().at(1).id());
        // Once the sent message is shown, the same event again is only its echo.
        model.add("same words", true);
        QCOMPARE(model.messages().size(), 2);
    }

    void emptyAgentMessageReusesOnlyAShortStreamingBubble_data()
    {
        QTest::addColumn<QString>("lastText");
        QTest::addColumn<bool>("lastStreaming");
        QTest::addColumn<QString>("lastType");
        QTest::addColumn<bool>("reused");
        QTest::newRow("14 characters, streaming") << "Let me check…." << true << "agent" << true;
        QTest::newRow("39 characters") << QString(39, 'a') << true << "agent" << true;
        QTest::newRow("40 characters") << QString(40, 'a') << true << "agent" << false;
        QTest::newRow("39 characters plus surrounding blanks") << "  " + QString(39, 'a') + "\n" << true << "agent" << true;
        QTest::newRow("finished short reply stays") << "Done." << false << "agent" << false;
        QTest::newRow("after a tool bubble") << "" << true << "tool" << false;
        QTest::newRow("after a system bubble") << "note" << false << "system" << false;
    }
    void emptyAgentMessageReusesOnlyAShortStreamingBubble()
    {
        QFETCH(QString, lastText);
        QFETCH(bool, lastStreaming);
        QFETCH(QString, lastType);
        QFETCH(bool, reused);
        TurnModel model;
        model.add("question", true);
        ChatMessage last(lastText, false, *bubbleTypeFromRawValue(lastType), "9:00 AM");
        last.isStreaming = lastStreaming;
        model.append(last);
        const QUuid lastID = model.messages().last().id();

        model.feed({{"type", "message_add"}, {"text", ""}, {"is_user", false}, {"timestamp", "9:05 AM"}});
        QCOMPARE(model.messages().size(), reused ? 2 : 3);
        const ChatMessage& target = model.messages().last();
        QCOMPARE(target.id() == lastID, reused);
        QCOMPARE(target.text, QString());
        QVERIFY(target.isStreaming);
        QCOMPARE(target.timestamp, QStringLiteral("9:05 AM"));
        if (!reused)
            QCOMPARE(model.messages().at(1).text, lastText);
    }

    void agentMessagesStreamUnrenderedOtherTypesDoNot()
    {
        TurnModel model;
        model.add("partial", false);
        model.add("Backup finished", false, "system");
        model.add("odd", false, "no_such_type");
        QCOMPARE(model.messages().size(), 3);
        QVERIFY(model.messages().at(0).isStreaming);
        QVERIFY(!model.messages().at(0).renderedContent);
        QCOMPARE(model.messages().at(1).bubbleType, BubbleType::system);
        QVERIFY(!model.messages().at(1).isStreaming);
        QCOMPARE(model.messages().at(1).renderedContent->toPlainText(), QStringLiteral("Backup finished"));
        QCOMPARE(model.messages().at(2).bubbleType, BubbleType::agent);
        QCOMPARE(model.messages().at(2).messageIndex, 2);
    }

    void chunksWithinOneIntervalArriveInOneFlush()
    {
        TurnModel model;
        model.add("q", true);
        model.add("", false);
        QSignalSpy scrolls(&model, &ChatViewModel::scrollToEndWhenReadyChanged);
        model.chunk("Hel");
        model.chunk("");
        model.chunk("lo ");
        model.chunk("there");
        QCOMPARE(model.messages().last().text, QString()); // chunks never touch the list directly
        QCOMPARE(model.turn()->chunkBuffer(), QStringLiteral("Hello there"));
        QVERIFY(model.turn()->isChunkFlushPending());
        QTRY_COMPARE(model.messages().last().text, QStringLiteral("Hello there"));
        QCOMPARE(scrolls.count(), 1);
        QVERIFY(model.turn()->chunkBuffer().isEmpty());
        QVERIFY(!model.turn()->isChunkFlushPending());
    }

    void chunksWaitForAnAgentBubbleAndTurnEndsIgnoreThem()
    {
        TurnModel model;
        model.add("q", true);
        model.chunk("early ");
        model.chunk("text");
        QTest::qWait(80);
        QCOMPARE(model.turn()->chunkBuffer(), QStringLiteral("early text"));
        model.add("", false); // a streaming bubble takes the buffer at once
        QCOMPARE(model.messages().last().text, QStringLiteral("early text"));
        model.feed({{"type", "send_button"}, {"state", "send"}});
        QVERIFY(model.turn()->ignoreChunksUntilNextMessage());
        model.chunk("late");
        QVERIFY(model.turn()->chunkBuffer().isEmpty());
        model.feed({{"type", "thinking_show"}});
        model.chunk("next");
        QCOMPARE(model.turn()->chunkBuffer(), QStringLiteral("next"));
    }

    void replyTimesFollowTheUserLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("German, 24-hour") << QLocale(QLocale::German, QLocale::Germany) << "^[0-2][0-9]:[0-5][0-9]$";
        QTest::newRow("US English, 12-hour") << QLocale(QLocale::English, QLocale::UnitedStates)
                                             << "^(1[0-2]|[1-9]):[0-5][0-9].(AM|PM)$";
        QTest::newRow("C, no seconds") << QLocale::c() << "^[0-2][0-9]:[0-5][0-9]$";
    }

    void replyTimesFollowTheUserLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, pattern);
        const QLocale saved;
        QLocale::setDefault(locale);
        const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
        TurnModel model;
        QVERIFY(model.replyAfterATool());
        // Kept as the backend keeps its stamps, whatever the locale; shown in the user's format.
        const QString stamp = model.messages().last().timestamp;
        QVERIFY2(QRegularExpression(QStringLiteral("^(1[0-2]|[1-9]):[0-5][0-9] (AM|PM)$")).match(stamp).hasMatch(), qPrintable(stamp));
        const QString shown = shownMessageTime(stamp);
        QVERIFY2(QRegularExpression(pattern).match(shown).hasMatch(), qPrintable(shown));
    }

    void textAfterAToolOpensANewBubbleBelowIt()
    {
        TurnModel model;
        QVERIFY(model.replyAfterATool());
        const ChatMessage& reply = model.messages().last();
        QCOMPARE(reply.bubbleType, BubbleType::agent);
        QCOMPARE(reply.text, QStringLiteral("Found it."));
        QVERIFY(reply.isStreaming);
        QVERIFY(!reply.timestamp.isEmpty());
        for (int i = 0; i < model.messages().size(); ++i)
            QCOMPARE(model.messages().at(i).messageIndex, i);
        model.chunk(" More.");
        QTRY_COMPARE(model.messages().last().text, QStringLiteral("Found it. More."));
        QCOMPARE(model.messages().size(), 4);
    }

    void nothingIsFlushedWhileSwitching()
    {
        TurnModel model;
        model.add("", false);
        model.chunk("held");
        model.transitioning(true);
        model.turn()->flushChunkBuffer(true);
        QCOMPARE(model.messages().last().text, QString());
        QCOMPARE(model.turn()->chunkBuffer(), QStringLiteral("held"));
    }

    void revealStepLength_data()
    {
        QTest::addColumn<qsizetype>("pending");
        QTest::addColumn<qsizetype>("step");
        QTest::newRow("none") << qsizetype(0) << qsizetype(0);
        QTest::newRow("negative") << qsizetype(-3) << qsizetype(0);
        QTest::newRow("3 → at least 4") << qsizetype(3) << qsizetype(4);
        QTest::newRow("21 → 5") << qsizetype(21) << qsizetype(5);
        QTest::newRow("640 → 128") << qsizetype(640) << qsizetype(128);
        QTest::newRow("800 → 160") << qsizetype(800) << qsizetype(160);
        QTest::newRow("5000 → at most 160") << qsizetype(5000) << qsizetype(160);
    }
    void revealStepLength()
    {
        QFETCH(qsizetype, pending);
        QFETCH(qsizetype, step);
        QCOMPARE(ChatTurn::revealStepLength(pending), step);
    }

    void takeRevealPrefix_data()
    {
        QTest::addColumn<QString>("buffer");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("rest");
        QTest::newRow("cut back to the space") << "Hello world again" << qsizetype(8) << "Hello " << "world again";
        QTest::newRow("line break counts") << "one\ntwo three" << qsizetype(6) << "one\n" << "two three";
        QTest::newRow("whole buffer") << "abc" << qsizetype(4) << "abc" << "";
        QTest::newRow("nothing asked") << "abc" << qsizetype(0) << "" << "abc";
        QTest::newRow("forward to the next space") << "abcdefghij klm" << qsizetype(4) << "abcdefghij " << "klm";
        QString longWord(200, 'x');
        QTest::newRow("no space within 160") << longWord + " y" << qsizetype(10) << QString(10, 'x') << QString(190, 'x') + " y";
        // A flag emoji is one character of two code points (four UTF-16 units).
        const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
        QTest::newRow("never inside a character") << flag + flag + flag << qsizetype(2) << flag + flag << flag;
    }
    void takeRevealPrefix()
    {
        QFETCH(QString, buffer);
        QFETCH(qsizetype, length);
        QFETCH(QString, piece);
        QFETCH(QString, rest);
        QCOMPARE(ChatTurn::takeRevealPrefix(buffer, length), piece);
        QCOMPARE(buffer, rest);
    }

    void revealShowsWordSizedStepsThatCatchUp()
    {
        setReveal(true);
        QVERIFY(ChatTurn::streamingRevealEnabled());
        TurnModel model;
        model.turn()->setChunkFlushInterval(std::chrono::milliseconds(1));
        model.add("", false);
        QString text;
        for (int i = 0; i < 160; ++i)
            text += QStringLiteral("word ");
        model.feed({{"type", "chunk"}, {"text", text}});
        QSignalSpy scrolls(&model, &ChatViewModel::scrollToEndWhenReadyChanged);
        model.turn()->revealChunkStep();
        const QString first = model.messages().last().text;
        QVERIFY(first.size() <= 160);
        QVERIFY(first.size() > 100);
        QVERIFY(first.endsWith(' '));
        QTRY_COMPARE(model.messages().last().text, text);
        QVERIFY(scrolls.count() >= 4);

        // Calm motion shows each step whole.
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_preference"), QStringLiteral("calm"));
        QVERIFY(!ChatTurn::streamingRevealEnabled());
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_preference"), QStringLiteral("standard"));
        setReveal(false);
        QVERIFY(!ChatTurn::streamingRevealEnabled());
    }

    void finalTextNotifiesOnceAndScrollsOnlyWhenItChangesTheBubble()
    {
        ReplyReadyCounter ready;
        TurnModel model;
        model.add("q", true);
        model.add("", false);
        model.chunk("All done.");
        QSignalSpy scrolls(&model, &ChatViewModel::scrollToEndWhenReadyChanged);

        // Streamed text equal to the final text: the reply has still just finished.
        model.update("All done.");
        QVERIFY(!model.messages().last().isStreaming);
        QVERIFY(model.messages().last().renderedContent);
        QCOMPARE(ready.count, 1);
        QCOMPARE(ready.lastInfo.value("title").toString(), QStringLiteral("Reply ready"));
        QCOMPARE(ready.lastInfo.value("body").toString(), QStringLiteral("The agent has finished its response."));
        const int scrollsAfterFlush = scrolls.count();

        // The same final text again is a repeat: no notification, no scroll.
        model.update("All done.");
        QCOMPARE(ready.count, 1);
        QCOMPARE(scrolls.count(), scrollsAfterFlush);

        // A changed final text replaces the bubble's text, scrolls and notifies.
        model.update("All done, really.");
        QCOMPARE(model.messages().last().text, QStringLiteral("All done, really."));
        QCOMPARE(scrolls.count(), scrollsAfterFlush + 1);
        QCOMPARE(ready.count, 2);
    }

    void finalTextIsSpokenOnlyWithABackendAndWithoutHandsFreeSession()
    {
        QStringList spoken;
        bool duplexOwns = false;
        ChatViewModel::finishedReplySpeech().isOwnedByDuplexSession = [&duplexOwns] { return duplexOwns; };
        ChatViewModel::finishedReplySpeech().speakAgentReply = [&spoken](const QString& text, BackendEndpoint*) { spoken << text; };
        StaticBackendEndpoint endpoint(QUrl("http://127.0.0.1:9"), "k");
        TurnModel model;
        model.add("", false);
        model.update("first");
        QTest::qWait(20);
        QVERIFY(spoken.isEmpty()); // no backend bound
        model.attach(&endpoint);
        model.add("", false);
        model.update("second");
        QTRY_COMPARE(spoken, QStringList{"second"});
        duplexOwns = true;
        model.add("", false);
        model.update("third");
        QTest::qWait(20);
        QCOMPARE(spoken, QStringList{"second"});
        ChatViewModel::finishedReplySpeech() = {};
    }

    void finalTextAfterAToolGoesBelowItUnlessBlank()
    {
        ReplyReadyCounter ready;
        TurnModel model;
        model.add("q", true);
        model.add("", false);
        model.append(model.tool("c1", false));
        model.update("Here is the file.");
        // The reply opens below the tool; the older empty bubble goes when the turn ends.
        QCOMPARE(model.messages().size(), 4);
        QCOMPARE(model.messages().last().text, QStringLiteral("Here is the file."));
        QCOMPARE(model.messages().at(2).bubbleType, BubbleType::tool);
        model.turn()->endTurn(false);
        QCOMPARE(model.messages().size(), 3);

        TurnModel blank;
        blank.add("q", true);
        blank.add("", false);
        blank.append(blank.tool("c1", false));
        blank.update("  ");
        QCOMPARE(blank.messages().size(), 2);
        QCOMPARE(blank.messages().last().bubbleType, BubbleType::tool);
        QCOMPARE(ready.count, 2); // "  " is not empty untrimmed
    }

    void finalTextRepeatingTheStoredReplyAboveItIsShownOnce_data()
    {
        QTest::addColumn<QString>("finalText");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("the stored reply again") << "Hello there." << QStringList{"q", "Hello there."};
        QTest::newRow("a reply of its own") << "Something else." << QStringList{"q", "Hello there.", "Something else."};
    }

    // A reload read the finished reply from the store while its streaming bubble still waited for
    // the reply's last events.
    void finalTextRepeatingTheStoredReplyAboveItIsShownOnce()
    {
        QFETCH(QString, finalText);
        QFETCH(QStringList, shown);
        ReplyReadyCounter ready;
        TurnModel model;
        model.add("q", true);
        model.append(ChatMessage(QStringLiteral("Hello there."), false, BubbleType::agent));
        model.add("", false);
        model.chunk(finalText.left(5));
        QTRY_COMPARE(model.messages().last().text, finalText.left(5));
        model.update(finalText);
        QStringList texts;
        for (const ChatMessage& message : model.messages())
            texts << message.text;
        QCOMPARE(texts, shown);
        QVERIFY(std::none_of(model.messages().cbegin(), model.messages().cend(), [](const ChatMessage& m) { return m.isStreaming; }));
        QCOMPARE(ready.count, 1);
    }

    void updateWithoutAnAgentBubbleChangesNothing()
    {
        ReplyReadyCounter ready;
        TurnModel model;
        model.update("text");
        model.add("q", true);
        model.update("text");
        QCOMPARE(model.messages().size(), 1);
        QCOMPARE(ready.count, 0);
    }

    void statusEvent_data()
    {
        QTest::addColumn<QJsonObject>("event");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("text");
        QTest::newRow("visible with text") << QJsonObject{{"visible", true}, {"text", "Reading files"}} << true << "Reading files";
        QTest::newRow("visible without text keeps text") << QJsonObject{{"visible", true}} << true << "before";
        QTest::newRow("hidden with text changes nothing") << QJsonObject{{"visible", false}, {"text", "x"}} << true << "before";
        QTest::newRow("hidden without text hides") << QJsonObject{{"visible", false}} << false << "";
        QTest::newRow("visible of another type") << QJsonObject{{"visible", "yes"}, {"text", ""}} << false << "";
    }
    void statusEvent()
    {
        QFETCH(QJsonObject, event);
        QFETCH(bool, visible);
        QFETCH(QString, text);
        TurnModel model;
        model.setSpinnerVisible(true);
        model.setSpinnerText("before");
        event.insert("type", "status");
        model.feed(event);
        QCOMPARE(model.spinnerVisible(), visible);
        QCOMPARE(model.spinnerText(), text);
        QCOMPARE(model.spinnerStartedAt().has_value(), event.value("visible").toBool(false));
    }

    void thinkingShowKeepsTheFirstStartAndDropsBufferedText()
    {
        TurnModel model;
        model.feed({{"type", "thinking_show"}});
        const std::optional<QDateTime> started = model.spinnerStartedAt();
        QVERIFY(started);
        QVERIFY(model.isThinking());
        model.chunk("stale");
        QTest::qWait(5);
        model.feed({{"type", "thinking_show"}});
        QCOMPARE(model.spinnerStartedAt(), started);
        QVERIFY(model.turn()->chunkBuffer().isEmpty());
        QVERIFY(!model.turn()->isChunkFlushPending());
    }

    void thinkingHideStopsStreamingAndRemovesThinkingBubbles()
    {
        TurnModel model;
        model.add("q", true);
        model.add("Answer", false);
        model.add("", false, "thinking");
        model.append(model.tool("c1"));
        model.add("", false);
        model.setSpinnerVisible(true);
        model.feed({{"type", "thinking_hide"}});
        QVERIFY(!model.spinnerVisible());
        QVERIFY(!model.isThinking());
        QCOMPARE(model.messages().size(), 3);
        QCOMPARE(model.messages().at(1).text, QStringLiteral("Answer"));
        QVERIFY(!model.messages().at(1).isStreaming);
        QVERIFY(model.messages().at(2).isStreaming); // tools finish with their result
    }

    void sendButtonEndsTheTurnOnlyOnSend()
    {
        TurnModel model;
        model.add("q", true);
        model.add("", false);
        model.feed({{"type", "send_button"}, {"state", "stop"}});
        QCOMPARE(model.sendButtonState(), QStringLiteral("stop"));
        model.setSpinnerVisible(true);
        model.setSpinnerText("Working");
        model.feed({{"type", "send_button"}, {"state", "paused"}});
        QCOMPARE(model.sendButtonState(), QStringLiteral("paused"));
        QVERIFY(model.spinnerVisible());
        QVERIFY(!model.turn()->ignoreChunksUntilNextMessage());
        model.feed({{"type", "send_button"}});
        QCOMPARE(model.sendButtonState(), QStringLiteral("send"));
        QVERIFY(!model.spinnerVisible());
        QVERIFY(model.spinnerText().isEmpty());
        QVERIFY(!model.spinnerStartedAt());
        QVERIFY(model.turn()->ignoreChunksUntilNextMessage());
        QVERIFY(model.knowledgeNudge()->pendingAttachmentKbNudgeEvaluation());
        QCOMPARE(model.messages().size(), 1); // the blank reply bubble is gone
    }

    void sendErrorShowsTheMessageOrTheBusyText_data()
    {
        QTest::addColumn<QJsonValue>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("trimmed") << QJsonValue("  Model offline.\n") << "Model offline.";
        QTest::newRow("blank") << QJsonValue(" \n") << "Wait for the current reply to finish before sending again.";
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "Wait for the current reply to finish before sending again.";
        QTest::newRow("not a string") << QJsonValue(42) << "Wait for the current reply to finish before sending again.";
    }
    void sendErrorShowsTheMessageOrTheBusyText()
    {
        QFETCH(QJsonValue, message);
        QFETCH(QString, shown);
        TurnModel model;
        QJsonObject event{{"type", "send_error"}};
        if (!message.isUndefined())
            event.insert("message", message);
        model.feed(event);
        model.feed(event);
        QCOMPARE(model.sendError(), std::optional<QString>(shown));
        QCOMPARE(model.sendErrorRevision(), quint64(2));
        QVERIFY(!model.awaitingComposerClearAfterSend());
        QVERIFY(!model.send()->composerClearExpectedUserMessageCount());
    }

    void sideQuestionsReplaceTheirPendingBubble()
    {
        TurnModel model;
        model.feed({{"type", "btw_echo"}, {"text", "by the way?"}});
        model.feed({{"type", "btw_pending"}, {"text", "…"}});
        QCOMPARE(model.messages().size(), 2);
        QVERIFY(model.messages().at(0).isUser());
        QVERIFY(!model.messages().at(1).isUser());
        QCOMPARE(model.messages().at(1).bubbleType, BubbleType::btwPending);
        model.feed({{"type", "btw_result"}, {"text", "Answer"}, {"timestamp", "3:04 PM"}});
        QCOMPARE(model.messages().size(), 2);
        const ChatMessage& result = model.messages().last();
        QCOMPARE(result.bubbleType, BubbleType::btwResult);
        QVERIFY(result.isBtw);
        QVERIFY(!result.isStreaming);
        QCOMPARE(result.messageIndex, 1);
        QCOMPARE(result.timestamp, QStringLiteral("3:04 PM"));
    }

    void endTurnRemovesBlankRepliesAndFailsToolsOnlyWhenInterrupted()
    {
        for (const bool interrupted : {false, true}) {
            TurnModel model;
            model.add("q", true);
            model.add("kept", false);
            model.append(model.tool("c1"));
            model.add("", false);
            model.setSendButtonState("stop");
            model.turn()->endTurn(interrupted);
            QCOMPARE(model.messages().size(), 3);
            QVERIFY(!model.messages().at(1).isStreaming);
            QVERIFY(!model.messages().at(2).isStreaming);
            QCOMPARE(model.messages().at(2).toolSuccess, interrupted ? std::optional<bool>(false) : std::nullopt);
            QCOMPARE(model.messages().at(2).messageIndex, 2);
            QCOMPARE(model.sendButtonState(), QStringLiteral("send"));
        }
    }

    void endTurnIfBusyLeavesAnIdleTurnAlone()
    {
        TurnModel model;
        model.add("", false);
        model.turn()->endTurnIfBusy();
        QCOMPARE(model.messages().size(), 1);
        model.setIsThinking(true);
        model.turn()->endTurnIfBusy();
        QVERIFY(model.messages().isEmpty());
    }

    void interruptionKeepsTheReplyTailAndStopsOnce()
    {
        ModelOnAcceptingBackend backend;
        TurnModel& model = backend.model;
        const ScriptedHttpServer& server = backend.server;
        model.add("q", true);
        const QUuid userID = model.messages().last().id();
        model.add("Partial answer", false);
        model.append(model.tool("c1"));
        model.add("", false);
        model.setSendButtonState("stop");

        model.markReplyInterrupted(std::nullopt, false);
        QCOMPARE(model.history()->interruptedOffersByThread().value("t-1"), userID);
        QVERIFY(model.history()->preserveInterruptedTailByThread().contains("t-1"));
        const QList<ChatMessage> tail = model.history()->interruptedTailByThread().value("t-1");
        QCOMPARE(tail.size(), 2);
        QCOMPARE(tail.at(0).text, QStringLiteral("Partial answer"));
        QCOMPARE(tail.at(1).toolSuccess, std::optional<bool>(false));
        QVERIFY(!tail.at(1).isStreaming);
        QVERIFY(model.interruptedStripVisible());
        QCOMPARE(model.sendButtonState(), QStringLiteral("send"));
        QTRY_COMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests.first().target, QByteArray("/trigger_stop"));
        QCOMPARE(QJsonDocument::fromJson(server.requests.first().body).object().value("thread_id").toString(), QStringLiteral("t-1"));

        // Recorded once: a second interruption only ends the turn again.
        model.setSendButtonState("stop");
        model.markReplyInterrupted(QStringLiteral(" t-1 "), true);
        QCOMPARE(model.connectionState(), ConnectionState::reconnecting(0));
        QTest::qWait(100);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(model.history()->interruptedOffersByThread().value("t-1"), userID);
    }

    void aReplyTheBackendFailedIsKeptWithoutAStop()
    {
        // The backend ends the failed turn itself; a stop reaching it later would end the next turn.
        ModelOnAcceptingBackend backend;
        TurnModel& model = backend.model;
        const ScriptedHttpServer& server = backend.server;
        model.add("q", true);
        model.add("Partial answer", false);
        model.setSendButtonState("stop");

        model.feed({{"type", "send_error"}, {"message", "Model offline."}});
        QCOMPARE(model.sendError(), std::optional<QString>(QStringLiteral("Model offline.")));
        QVERIFY(model.interruptedStripVisible());
        QCOMPARE(model.history()->interruptedTailByThread().value("t-1").size(), 1);
        QCOMPARE(model.sendButtonState(), QStringLiteral("send"));
        // A request made after the failure is the only one the backend sees.
        auto select = [&](CancelToken token) {
            return model.requests()->postThreadAction(token, QStringLiteral("set_thread"), QJsonObject{{QStringLiteral("thread_id"), QStringLiteral("t-1")}});
        };
        QCOMPARE(awaitTask<bool>(select), std::optional(true));
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests.first().target, QByteArray("/set_thread"));
    }

    void messagesReloadLoadsHistoryThenThreadState()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.startsWith("/chat/thread_state"))
                return ScriptedHttpServer::json(200, "{\"running\": false}");
            return ScriptedHttpServer::json(200, "{\"messages\": []}");
        });
        StaticBackendEndpoint endpoint;
        endpoint.setReady(server.baseUrl(), "k");
        TurnModel model;
        model.attach(&endpoint);
        model.bind("t-1");
        bool done = false;
        OwnedTask reload;
        reload.start([&model, &done](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<> body = model.history()->reloadForMessagesReload(token);
            co_await token.task(std::move(body));
            done = true;
        });
        QTRY_VERIFY(done);
        QStringList paths;
        for (const ScriptedHttpServer::Request& request : server.requests)
            paths << QString::fromUtf8(request.target.left(request.target.indexOf('?')));
        QCOMPARE(paths, (QStringList{"/chat/messages", "/chat/thread_state"}));
        QVERIFY(server.requests.first().target.contains("thread_id=t-1"));
    }

    void interruptionNeedsARunningReplyOrAPreservedThread()
    {
        TurnModel model;
        model.bind("t-1");
        model.add("q", true);
        model.markReplyInterrupted(std::nullopt, false);
        QVERIFY(model.history()->interruptedOffersByThread().isEmpty());
        QVERIFY(!model.interruptedStripVisible());
        model.markReplyInterrupted(QStringLiteral("  "), false);
        QVERIFY(model.history()->interruptedOffersByThread().isEmpty());

        TurnModel empty;
        empty.bind("t-2");
        empty.setSendButtonState("stop");
        empty.markReplyInterrupted(std::nullopt, false);
        QVERIFY(!empty.history()->interruptedOffersByThread().value("t-2").isNull());
        QVERIFY(empty.history()->interruptedTailByThread().value("t-2").isEmpty());
        QVERIFY(empty.interruptedStripVisible());
    }
};

KAVO_TEST(TestChatTurnEvents)
#include "TestChatTurnEvents.moc"
