#include "app/AwaitTask.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerSendPaths.h"
#include "chat/composer/ComposerTemporaryFiles.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatSend.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/NoteCommand.h"
#include "platform/Notifications.h"
#include "platform/PrivateTemp.h"
#include "platform/UserDefaults.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using ComposerSendPaths::Route;
Q_DECLARE_METATYPE(ComposerSendPaths::Route)

namespace {

// Opens the binding state that the connect sequence normally sets.
class WiredModel : public ChatViewModel
{
public:
    using ChatViewModel::setBackend;
    using ChatViewModel::setCurrentThreadID;
};

// A view model, the controller and the bar it drives, as a chat screen would hold them.
struct WiringScreen
{
    WiredModel model;
    ChatInputBar bar;
    ChatComposerController controller{&model, QStringLiteral("t1")};

    WiringScreen()
    {
        controller.bind(&bar);
        bar.resize(520, 120);
    }
    DropTextView* field() const { return bar.textView()->textView(); }
    void type(const QString& text)
    {
        field()->setFocus();
        QTest::keyClicks(field(), text);
    }
    void pressReturn() { QTest::keyClick(field(), Qt::Key_Return); }
};

// The composer of conversation "t1" against a scripted backend.
struct ScriptedScreen : WiringScreen
{
    ScriptedHttpServer server;
    StaticBackendEndpoint endpoint;

    explicit ScriptedScreen(ScriptedHttpServer::Handler handler)
        : server(std::move(handler)), endpoint(server.baseUrl(), QStringLiteral("tok"))
    {
        model.setBackend(&endpoint);
        model.setCurrentThreadID(QStringLiteral("t1"));
    }
};

std::optional<ChatMessage> firstUser(const ChatViewModel& model)
{
    for (const ChatMessage& message : model.messages()) {
        if (message.isUser())
            return message;
    }
    return std::nullopt;
}

} // namespace

class TestComposerWiring : public QObject
{
    Q_OBJECT
private:
    static QList<QByteArray> targets(const ScriptedHttpServer& server)
    {
        QList<QByteArray> list;
        for (const ScriptedHttpServer::Request& request : server.requests)
            list.append(request.target);
        return list;
    }

    StandinBackend m_backend;
    QTemporaryDir m_dir;

    QString folderPath() const { return m_dir.filePath(QStringLiteral("sources")); }
    QString filePath() const { return m_dir.filePath(QStringLiteral("notes.txt")); }
    QUrl url(const QString& key) const
    {
        if (key == QLatin1String("folder"))
            return QUrl::fromLocalFile(folderPath());
        if (key == QLatin1String("file"))
            return QUrl::fromLocalFile(filePath());
        return QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.txt")));
    }
    QList<QUrl> urls(const QStringList& keys) const
    {
        QList<QUrl> list;
        for (const QString& key : keys)
            list.append(url(key));
        return list;
    }

private slots:
    void initTestCase()
    {
        qputenv("KAVO_TEST_HOST", "1");
        // Replies stream word by word, slowly enough to stop one halfway.
        qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.04");
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("sources")));
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("notes");
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
    }

    void noteCommand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("note");
        QTest::newRow("bare") << "/note" << std::optional(QString());
        QTest::newRow("bare, padded, capitals") << "  /NOTE \n" << std::optional(QString());
        QTest::newRow("capitals and words") << "/NOTE buy milk  " << std::optional(QStringLiteral("buy milk"));
        QTest::newRow("tab and lines") << "/Note\tfirst\nsecond" << std::optional(QStringLiteral("first\nsecond"));
        QTest::newRow("letters right after") << "/notes for later" << std::optional<QString>();
        QTest::newRow("combining mark after") << QStringLiteral("/note\u0301 x") << std::optional<QString>();
        QTest::newRow("not at the start") << "see /note x" << std::optional<QString>();
        QTest::newRow("blank") << "  " << std::optional<QString>();
    }
    void noteCommand()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, note);
        QCOMPARE(parseNoteCommand(text), note);
    }

    void sendDecisions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("attached");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("lastHasAttachments");
        QTest::addColumn<QString>("buttonState");
        QTest::addColumn<bool>("inFlight");
        QTest::addColumn<int>("llm"); // -1 unset, 0 false, 1 true
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QStringList>("files");

        const QString study = QStringLiteral("Please study these directory sources using `digest_corpus`, then use what you learn "
                                             "naturally when relevant:\n- ") + folderPath();
        const QStringList none;
        QTest::newRow("white space only") << " \n\t" << none << false << false << "send" << false << 1 << Route::none << "" << none;
        QTest::newRow("reply running") << "hi" << none << false << false << "stop" << false << 1 << Route::none << "" << none;
        QTest::newRow("send in flight") << "hi" << none << false << false << "send" << true << 1 << Route::none << "" << none;
        QTest::newRow("no model") << "hi" << none << false << false << "send" << false << 0 << Route::openLLMSettings << "" << none;
        QTest::newRow("model unknown yet") << " hi " << none << false << false << "send" << false << -1 << Route::textSend << "hi" << none;
        QTest::newRow("bare note") << "/note" << none << false << false << "send" << false << 1 << Route::none << "" << none;
        QTest::newRow("note in capitals") << "/NOTE call Ann" << none << false << false << "send" << false << 1 << Route::noteCapture
                                          << "call Ann" << none;
        QTest::newRow("bare note with a file") << "/note" << QStringList{"file"} << false << false << "send" << false << 1
                                               << Route::noteCapture << "" << QStringList{"file"};
        QTest::newRow("note word run on") << "/notebook" << none << false << false << "send" << false << 1 << Route::textSend
                                          << "/notebook" << none;
        QTest::newRow("edit, empty, kept attachments") << "" << none << true << true << "send" << false << 1 << Route::editResend << ""
                                                       << none;
        QTest::newRow("edit, empty, nothing kept") << "" << none << true << false << "send" << false << 1 << Route::none << "" << none;
        QTest::newRow("edit with a file") << "new" << QStringList{"file"} << true << false << "send" << false << 1 << Route::editResend
                                          << "new" << QStringList{"file"};
        QTest::newRow("file") << "look" << QStringList{"file"} << false << false << "send" << false << 1 << Route::attachmentSend << "look"
                              << QStringList{"file"};
        QTest::newRow("missing path is a file") << "" << QStringList{"gone"} << false << false << "send" << false << 1
                                                << Route::attachmentSend << "" << QStringList{"gone"};
        QTest::newRow("folder and file") << " read these \n" << QStringList{"folder", "file"} << false << false << "send" << false << 1
                                         << Route::attachmentSend << "read these\n\n" + study << QStringList{"file"};
        QTest::newRow("folder only") << "" << QStringList{"folder"} << false << false << "send" << false << 1 << Route::textSend << study
                                     << none;
    }
    void sendDecisions()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, attached);
        QFETCH(bool, editing);
        QFETCH(bool, lastHasAttachments);
        QFETCH(QString, buttonState);
        QFETCH(bool, inFlight);
        QFETCH(int, llm);
        QFETCH(Route, route);
        QFETCH(QString, sent);
        QFETCH(QStringList, files);

        ComposerSendPaths::Composer composer;
        composer.inputText = text;
        composer.attachments = urls(attached);
        composer.isEditing = editing;
        composer.lastUserMessageHasAttachments = lastHasAttachments;
        composer.sendButtonState = buttonState;
        composer.sendInFlight = inFlight;
        composer.llmConfigured = llm < 0 ? std::nullopt : std::optional(llm == 1);
        const ComposerSendPaths::Decision decision = ComposerSendPaths::decide(composer);
        QCOMPARE(decision.route, route);
        if (route == Route::none || route == Route::openLLMSettings)
            return;
        QCOMPARE(decision.text, sent);
        QCOMPARE(decision.files, urls(files));
    }

    void studyMessageAndFailedSendMerge()
    {
        QCOMPARE(ComposerSendPaths::directoryStudyMessage(QStringLiteral(" as is "), {}), QStringLiteral(" as is "));
        QCOMPARE(ComposerSendPaths::directoryStudyMessage(QStringLiteral("x"), {QStringLiteral("/a"), QStringLiteral("/b c")}),
                 QStringLiteral("x\n\nPlease study these directory sources using `digest_corpus`, then use what you learn naturally "
                                "when relevant:\n- /a\n- /b c"));
        QCOMPARE(ComposerSendPaths::composerTextAfterFailedSend(QStringLiteral("sent"), QString()), QStringLiteral("sent"));
        QCOMPARE(ComposerSendPaths::composerTextAfterFailedSend(QStringLiteral("sent"), QStringLiteral("  ")), QStringLiteral("sent"));
        QCOMPARE(ComposerSendPaths::composerTextAfterFailedSend(QStringLiteral("sent"), QStringLiteral(" word")),
                 QStringLiteral("sent\n\n word"));
    }

    void barShowsComposerState()
    {
        WiringScreen s;
        s.type(QStringLiteral("draft"));
        QTRY_COMPARE(s.controller.inputText(), QStringLiteral("draft"));
        s.controller.setInputText(QStringLiteral("from outside"));
        QCOMPARE(s.field()->toPlainText(), QStringLiteral("from outside"));
        QCOMPARE(s.bar.inputs().placeholder, QStringLiteral("Type a message..."));
        QCOMPARE(s.bar.inputs().voicePushToTalkEnabled, false);
        s.model.setSendButtonState(QStringLiteral("stop"));
        QCOMPARE(s.bar.inputs().sendButtonState, QStringLiteral("stop"));
        QCOMPARE(s.controller.composerAuraState(), ComposerAura::State::working);
        s.model.setInterruptedStripVisible(true);
        QCOMPARE(s.controller.composerAuraState(), ComposerAura::State::attention);

        // A captured link replaces the text and asks for the focus.
        const int focus = s.controller.inputFocusTrigger();
        s.controller.captureLink(QUrl(QStringLiteral("https://example.com/a b")));
        QCOMPARE(s.controller.inputText(), QStringLiteral("Save this page: https://example.com/a%20b"));
        QCOMPARE(s.controller.inputFocusTrigger(), focus + 1);
        QCOMPARE(s.bar.inputs().focusTrigger, focus + 1);
    }

    void sendGuards()
    {
        ScriptedScreen s([](const ScriptedHttpServer::Request&) {
            ScriptedHttpServer::Response response = ScriptedHttpServer::json(200, "{\"ok\":true}");
            response.delayMs = 300;
            return response;
        });

        // Without a model: the settings are asked for and the text stays.
        int opened = 0;
        const QMetaObject::Connection observer = Notifications::addObserver(
            QStringLiteral("kavo.openLLMSettings"), this, [&opened](const Notification&) { ++opened; });
        s.controller.setLlmConfigured(false);
        s.type(QStringLiteral("hello"));
        s.pressReturn();
        QTRY_COMPARE(opened, 1);
        Notifications::removeObserver(observer);
        QCOMPARE(s.controller.inputText(), QStringLiteral("hello"));
        QVERIFY(!s.controller.sendInFlight());

        // Twice in a row: one send.
        s.controller.setLlmConfigured(std::nullopt);
        s.controller.sendComposerMessage();
        QVERIFY(s.controller.sendInFlight());
        QCOMPARE(s.controller.inputText(), QString());
        QCOMPARE(s.controller.pendingTextSendSnapshot(), QStringLiteral("hello"));
        QVERIFY(s.bar.inputs().disableEditCancel);
        s.controller.setInputText(QStringLiteral("again"));
        s.controller.sendComposerMessage();
        QTRY_VERIFY(s.model.awaitingComposerClearAfterSend());
        QCOMPARE(targets(s.server), QList<QByteArray>{"/send"});
        QCOMPARE(QJsonDocument::fromJson(s.server.requests[0].body).object().value("text").toString(), QStringLiteral("hello"));
        // Accepted: waiting for the acknowledgement keeps the send in flight.
        QVERIFY(s.controller.sendInFlight());
        s.model.send()->acknowledgeComposerClear();
        QVERIFY(!s.controller.sendInFlight());
        QCOMPARE(s.controller.pendingTextSendSnapshot(), QString());
        QCOMPARE(s.controller.inputText(), QStringLiteral("again"));

        // While a reply runs nothing is sent.
        s.model.setSendButtonState(QStringLiteral("stop"));
        s.controller.sendComposerMessage();
        QVERIFY(!s.controller.sendInFlight());
        QCOMPARE(s.controller.inputText(), QStringLiteral("again"));
    }

    void failedPlainSendGivesTextBack_data()
    {
        QTest::addColumn<QString>("typedMeanwhile");
        QTest::addColumn<QString>("composer");
        QTest::newRow("empty composer") << QString() << "sent text";
        QTest::newRow("a new word") << "word" << "sent text\n\nword";
        QTest::newRow("only spaces") << "   " << "sent text";
    }
    void failedPlainSendGivesTextBack()
    {
        QFETCH(QString, typedMeanwhile);
        QFETCH(QString, composer);
        ScriptedScreen s([](const ScriptedHttpServer::Request& request) {
            if (request.target == "/health")
                return ScriptedHttpServer::json(200, "{\"ok\":true}");
            ScriptedHttpServer::Response response = ScriptedHttpServer::json(409, "{\"error\":\"thread_busy\"}");
            response.delayMs = 200;
            return response;
        });
        s.controller.setInputText(QStringLiteral("sent text"));
        s.controller.sendComposerMessage();
        QCOMPARE(s.controller.inputText(), QString());
        s.controller.setInputText(typedMeanwhile);
        QTRY_VERIFY(!s.controller.sendInFlight());
        // Given back once, even though the view model reported the failure as well.
        QCOMPARE(s.controller.inputText(), composer);
        QCOMPARE(s.field()->toPlainText(), composer);
        QCOMPARE(s.controller.pendingTextSendSnapshot(), QString());
        QCOMPARE(s.model.sendError(), std::optional(QStringLiteral("Wait for the current reply to finish before sending again.")));
    }

    void refusedSendKeepsTextAndSaysWhy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("reply running") << 409 << QByteArray("{\"error\":\"thread_busy\"}")
                                       << "Wait for the current reply to finish before sending again.";
        QTest::newRow("disk full") << 507 << QByteArray("{\"error\":\"The disk is full. Free some space on it, then try again.\"}")
                                   << "The disk is full. Free some space on it, then try again.";
    }
    void refusedSendKeepsTextAndSaysWhy()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        ScriptedScreen s([status, body](const ScriptedHttpServer::Request& request) {
            if (request.target == "/health")
                return ScriptedHttpServer::json(200, "{\"ok\":true}");
            return ScriptedHttpServer::json(status, body);
        });
        s.controller.setInputText(QStringLiteral("keep these words"));
        s.controller.sendComposerMessage();
        QTRY_VERIFY(!s.controller.sendInFlight());
        QCOMPARE(s.controller.inputText(), QStringLiteral("keep these words"));
        QCOMPARE(s.model.sendError(), std::optional(shown));
    }

    void sendWithTheBackendDownKeepsTextAndSaysWhy_data()
    {
        QTest::addColumn<bool>("attach");
        QTest::addColumn<bool>("killed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain text, backend restarting") << false << false << "Backend not ready. Try again in a moment.";
        QTest::newRow("with a file, backend restarting") << true << false << "Backend not ready. Try again in a moment.";
        QTest::newRow("plain text, backend killed") << false << true << "Backend unavailable.";
    }
    void sendWithTheBackendDownKeepsTextAndSaysWhy()
    {
        QFETCH(bool, attach);
        QFETCH(bool, killed);
        QFETCH(QString, shown);
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        WiringScreen s;
        s.model.setBackend(&endpoint);
        s.model.setCurrentThreadID(QStringLiteral("t1"));
        if (killed) {
            // The address a backend that died listened at: nothing answers there any more.
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost));
            QUrl dead = m_backend.baseUrl();
            dead.setPort(gone.serverPort());
            gone.close();
            endpoint.setReady(dead, m_backend.token());
        } else {
            endpoint.setIdle(); // between a crash and the restart's ready line
        }
        if (attach)
            s.controller.setAttachments(urls({QStringLiteral("file")}));
        s.type(QStringLiteral("keep these words"));
        s.pressReturn();
        QTRY_COMPARE(s.model.sendError(), std::optional(shown));
        QTRY_VERIFY(!s.controller.sendInFlight());
        QCOMPARE(s.controller.inputText(), QStringLiteral("keep these words"));
        QCOMPARE(s.field()->toPlainText(), QStringLiteral("keep these words"));
        QCOMPARE(s.controller.attachments().size(), attach ? 1 : 0);
        QCOMPARE(s.model.sendErrorRevision(), quint64(1)); // said once
    }

    void laterFailureRestoresAcceptedSend()
    {
        ScriptedScreen s([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "{\"ok\":true}"); });
        s.controller.setInputText(QStringLiteral("first"));
        s.controller.sendComposerMessage();
        QTRY_VERIFY(s.model.awaitingComposerClearAfterSend());
        // The backend reports the accepted message failed: the empty composer gets it back.
        const QString failure = QStringLiteral("{\"type\":\"send_error\",\"message\":\"Agent failed.\"}");
        s.model.handleStreamEvent(failure);
        QCOMPARE(s.controller.inputText(), QStringLiteral("first"));
        QVERIFY(!s.controller.sendInFlight());

        // Typed text since then stays instead.
        s.controller.setInputText(QStringLiteral("second"));
        s.controller.sendComposerMessage();
        QTRY_COMPARE(s.server.requests.size(), 2);
        QTRY_VERIFY(s.model.awaitingComposerClearAfterSend());
        s.controller.setInputText(QStringLiteral("typed"));
        s.model.handleStreamEvent(failure);
        QCOMPARE(s.controller.inputText(), QStringLiteral("typed"));
        QCOMPARE(s.controller.pendingTextSendSnapshot(), QString());
    }

    void turnFailingBeforeTheSendReplyGivesTextBack()
    {
        // The stream can report the turn's failure before the POST's own reply arrives.
        ScriptedScreen s([](const ScriptedHttpServer::Request&) {
            ScriptedHttpServer::Response response = ScriptedHttpServer::json(200, "{\"ok\":true}");
            response.delayMs = 200;
            return response;
        });
        s.controller.setInputText(QStringLiteral("sent early"));
        s.controller.sendComposerMessage();
        QVERIFY(s.controller.sendInFlight());
        s.model.handleStreamEvent(QStringLiteral("{\"type\":\"send_error\",\"message\":\"Agent failed.\"}"));
        QTRY_VERIFY(!s.controller.sendInFlight());
        QCOMPARE(s.controller.inputText(), QStringLiteral("sent early"));
        QCOMPARE(s.controller.pendingTextSendSnapshot(), QString());
        QCOMPARE(s.model.sendError(), std::optional(QStringLiteral("Agent failed.")));
        QVERIFY(!s.model.awaitingComposerClearAfterSend());
    }

    void folderOnlyAndRefusedUpload()
    {
        ScriptedScreen s([](const ScriptedHttpServer::Request& request) {
            if (request.target == "/send" || request.target == "/health")
                return ScriptedHttpServer::json(200, "{\"ok\":true}");
            return ScriptedHttpServer::json(500, "{\"error\":\"boom\"}");
        });

        // A folder alone becomes the study request, sent as plain text.
        s.bar.addAttachments({url(QStringLiteral("folder"))});
        QCOMPARE(s.controller.attachments().size(), 1);
        s.pressReturn();
        QTRY_COMPARE(s.server.requests.size(), 1);
        QVERIFY(QJsonDocument::fromJson(s.server.requests[0].body).object().value("text").toString().startsWith(
            QStringLiteral("Please study these directory sources")));
        QVERIFY(s.controller.attachments().isEmpty());
        s.model.send()->acknowledgeComposerClear();

        // A refused upload keeps the text and the files and frees the composer.
        s.controller.setInputText(QStringLiteral("see file"));
        s.controller.setAttachments({url(QStringLiteral("file"))});
        s.controller.sendComposerMessage();
        QVERIFY(s.controller.sendInFlight());
        QTRY_VERIFY(!s.controller.sendInFlight());
        QCOMPARE(s.controller.inputText(), QStringLiteral("see file"));
        QCOMPARE(s.controller.attachments(), QList<QUrl>{url(QStringLiteral("file"))});
        QCOMPARE(s.controller.pendingAttachmentSendCleanup(), QList<QUrl>());
    }

    void voiceActions()
    {
        QStringList calls;
        bool duplexActive = true;
        bool muted = false;
        ChatComposerController::VoiceControls voice;
        voice.isDuplexSessionActive = [&] { return duplexActive; };
        voice.isDuplexMuted = [&] { return muted; };
        voice.startDuplex = [&](const QString& thread) { calls << "startDuplex " + thread; };
        voice.stopDuplex = [&] { calls << "stopDuplex"; duplexActive = false; };
        voice.interruptDuplex = [&] { calls << "interrupt"; };
        voice.setDuplexMuted = [&](bool value) { calls << QStringLiteral("muted %1").arg(value); };
        voice.isIdle = [] { return true; };
        voice.startListening = [&] { calls << "startListening"; };
        voice.finishListening = [&] { calls << "finishListening"; };
        voice.stopListening = [&] { calls << "stopListening"; };
        voice.stopSpeaking = [&] { calls << "stopSpeaking"; };
        voice.configurePushToTalk = [&](bool ptt, bool autoSend) { calls << QStringLiteral("ptt %1 %2").arg(ptt).arg(autoSend); };

        ScriptedScreen s([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "{\"ok\":true}"); });
        s.controller.setVoiceControls(voice);
        QVERIFY(s.bar.inputs().isDuplexActive);
        QVERIFY(s.bar.inputs().isVoiceActive);

        // Pressing the microphone during hands-free voice and a running reply.
        s.model.setSendButtonState(QStringLiteral("stop"));
        s.controller.setVoiceError(QStringLiteral("old"));
        s.controller.voicePressChanged(true);
        QCOMPARE(calls, QStringList({"stopDuplex", "stopSpeaking", "ptt 1 1", "startListening"}));
        QCOMPARE(s.controller.voiceError(), QString());
        QTRY_COMPARE(targets(s.server), QList<QByteArray>{"/trigger_stop"});
        calls.clear();
        s.controller.voicePressChanged(false);
        QCOMPARE(calls, QStringList{"finishListening"});

        // Hands-free without consent only asks for it; with consent it replaces dictation.
        calls.clear();
        s.controller.toggleDuplex();
        QVERIFY(s.controller.showDuplexConsent());
        QVERIFY(calls.isEmpty());
        UserDefaults::standard().setValue(QString::fromLatin1(ChatComposerController::kDuplexConsentKey), true);
        s.controller.toggleDuplex();
        QCOMPARE(calls, QStringList({"stopListening", "startDuplex t1"}));
        duplexActive = true;
        calls.clear();
        s.controller.toggleDuplexMute();
        s.controller.interruptDuplex();
        s.controller.toggleDuplex();
        QCOMPARE(calls, QStringList({"muted 1", "interrupt", "stopDuplex"}));
    }

    void pasteFilesRemovedOnlyWhenOurs()
    {
        auto ours = [](const QString& name) {
            const QString path = PrivateTemp::directory() + QLatin1Char('/') + name;
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return QString();
            file.write("x");
            return path;
        };
        const QString pasted = ours(QStringLiteral("kavo_paste_1.png"));
        const QString quick = ours(QStringLiteral("kavo_quick_paste_2.png"));
        const QString unrecorded = ours(QStringLiteral("kavo_paste_3.png"));
        const QString otherName = ours(QStringLiteral("kavo_capture_4.png"));
        const QString outside = m_dir.filePath(QStringLiteral("kavo_paste_5.png"));
        QFile outsideFile(outside);
        QVERIFY(outsideFile.open(QIODevice::WriteOnly));
        outsideFile.close();
        for (const QString& path : {pasted, quick, otherName, outside})
            ComposerTemporaryFiles::shared().record(path);

        QList<QUrl> all;
        for (const QString& path : {pasted, quick, unrecorded, otherName, outside, filePath()})
            all.append(QUrl::fromLocalFile(path));
        ChatComposerController::removeTemporaryPasteFiles(all);
        QVERIFY(!QFile::exists(pasted));
        QVERIFY(!QFile::exists(quick));
        // Named like ours but not written by this process, or not in the private folder, or
        // written by us under another name: all stay.
        QVERIFY(QFile::exists(unrecorded));
        QVERIFY(QFile::exists(outside));
        QVERIFY(QFile::exists(otherName));
        QVERIFY(QFile::exists(filePath()));
        for (const QString& path : {unrecorded, otherName, outside})
            QFile::remove(path);
    }

    void threadChangeResetsComposer()
    {
        ScriptedScreen s([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "{\"ok\":true}"); });
        s.controller.setInputText(QStringLiteral("pending"));
        s.controller.sendComposerMessage();
        QTRY_VERIFY(s.model.awaitingComposerClearAfterSend());

        const QString pasted = PrivateTemp::directory() + QStringLiteral("/kavo_paste_switch.png");
        QFile file(pasted);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ComposerTemporaryFiles::shared().record(pasted);
        s.controller.setAttachments({QUrl::fromLocalFile(pasted), url(QStringLiteral("file"))});

        s.controller.resetForThreadChange();
        QVERIFY(s.controller.attachments().isEmpty());
        QVERIFY(!QFile::exists(pasted));
        QVERIFY(QFile::exists(filePath()));
        QVERIFY(!s.controller.sendInFlight());
        QCOMPARE(s.controller.pendingTextSendSnapshot(), QString());
        // The new conversation awaits no acknowledgement: regenerating is not refused.
        QVERIFY(!s.model.awaitingComposerClearAfterSend());
        QVERIFY(!s.model.send()->composerClearExpectedUserMessageCount());
    }

    void noteCommandGoesToCapture()
    {
        ScriptedScreen s([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "{\"ok\":true}"); });
        struct Call
        {
            QString note;
            QList<QUrl> files;
            QList<QUrl> folders;
        };
        QList<Call> calls;
        bool answer = false;
        s.controller.setNoteCapture([&](CancelToken token, QString note, QList<QUrl> files, QList<QUrl> folders) -> QCoro::Task<bool> {
            calls.append({note, files, folders});
            co_await token.sleep(std::chrono::milliseconds(50));
            co_return answer;
        });

        // The bare command without attachments does nothing.
        s.controller.setInputText(QStringLiteral("/note"));
        s.controller.sendComposerMessage();
        QVERIFY(!s.controller.sendInFlight());
        QVERIFY(calls.isEmpty());

        const QString pasted = PrivateTemp::directory() + QStringLiteral("/kavo_paste_note.png");
        QFile file(pasted);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ComposerTemporaryFiles::shared().record(pasted);
        const QList<QUrl> attached{QUrl::fromLocalFile(pasted), url(QStringLiteral("folder"))};

        // Refused: everything stays for a retry.
        s.controller.setInputText(QStringLiteral("/NOTE buy milk"));
        s.controller.setAttachments(attached);
        s.controller.sendComposerMessage();
        QVERIFY(s.controller.sendInFlight());
        QTRY_VERIFY(!s.controller.sendInFlight());
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].note, QStringLiteral("buy milk"));
        QCOMPARE(calls[0].files, QList<QUrl>{QUrl::fromLocalFile(pasted)});
        QCOMPARE(calls[0].folders, QList<QUrl>{url(QStringLiteral("folder"))});
        QCOMPARE(s.controller.inputText(), QStringLiteral("/NOTE buy milk"));
        QCOMPARE(s.controller.attachments(), attached);
        QVERIFY(QFile::exists(pasted));

        // Saved: the composer empties, takes the focus and our pasted file goes; words typed
        // while the note was being saved stay.
        answer = true;
        const int focus = s.controller.inputFocusTrigger();
        s.controller.sendComposerMessage();
        s.controller.setInputText(QStringLiteral("/NOTE buy milk") + QStringLiteral("Then call Ann"));
        QTRY_VERIFY(!s.controller.sendInFlight());
        QCOMPARE(s.controller.inputText(), QStringLiteral("Then call Ann"));
        s.controller.setInputText(QString());
        QCOMPARE(calls.size(), 2);
        QCOMPARE(s.controller.inputText(), QString());
        QVERIFY(s.controller.attachments().isEmpty());
        QCOMPARE(s.controller.inputFocusTrigger(), focus + 1);
        QVERIFY(!QFile::exists(pasted));
        QVERIFY(s.server.requests.isEmpty());
    }

    void acknowledgedUploadKeepsWhatChangedMeanwhile()
    {
        ScriptedScreen s([](const ScriptedHttpServer::Request&) {
            ScriptedHttpServer::Response response = ScriptedHttpServer::json(200, "{\"ok\":true,\"queued\":true}");
            response.delayMs = 200;
            return response;
        });

        // Unchanged composer: cleared on the acknowledgement.
        s.controller.setInputText(QStringLiteral("see file"));
        s.controller.setAttachments({url(QStringLiteral("file"))});
        s.controller.sendComposerMessage();
        QTRY_VERIFY(s.model.awaitingComposerClearAfterSend());
        QCOMPARE(s.controller.inputText(), QStringLiteral("see file"));
        QCOMPARE(s.controller.pendingAttachmentSendCleanup(), QList<QUrl>{url(QStringLiteral("file"))});
        s.model.send()->acknowledgeComposerClear();
        QCOMPARE(s.controller.inputText(), QString());
        QVERIFY(s.controller.attachments().isEmpty());
        QVERIFY(!s.controller.sendInFlight());

        // Text changed and a file added during the upload: both survive, the sent file goes.
        s.controller.setInputText(QStringLiteral("see file"));
        s.controller.setAttachments({url(QStringLiteral("file"))});
        s.controller.sendComposerMessage();
        s.controller.setInputText(QStringLiteral("see the file"));
        s.controller.setAttachments({url(QStringLiteral("file")), url(QStringLiteral("gone"))});
        QTRY_VERIFY(s.model.awaitingComposerClearAfterSend());
        s.model.send()->acknowledgeComposerClear();
        QCOMPARE(s.controller.inputText(), QStringLiteral("see the file"));
        QCOMPARE(s.controller.attachments(), QList<QUrl>{url(QStringLiteral("gone"))});
        QVERIFY(!s.controller.sendInFlight());

        // Words typed after the sent text stay on their own; the sent text went with the message.
        s.controller.setInputText(QStringLiteral("see file"));
        s.controller.setAttachments({url(QStringLiteral("file"))});
        s.controller.sendComposerMessage();
        s.controller.setInputText(QStringLiteral("see file and more"));
        QTRY_VERIFY(s.model.awaitingComposerClearAfterSend());
        s.model.send()->acknowledgeComposerClear();
        QCOMPARE(s.controller.inputText(), QStringLiteral("and more"));
        QVERIFY(s.controller.attachments().isEmpty());
    }

    void partlyFailedUploadStillClearsOnAcknowledgement()
    {
        ScriptedScreen s([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::json(200, "{\"queued\":true,\"file_errors\":[\"big.bin: too large\"]}");
        });
        s.controller.setInputText(QStringLiteral("two files"));
        s.controller.setAttachments({url(QStringLiteral("file"))});
        s.controller.sendComposerMessage();
        QTRY_VERIFY(s.model.awaitingComposerClearAfterSend());
        // The message was taken: the partial failure is shown, the send waits for its
        // acknowledgement instead of being given back for a duplicate.
        QCOMPARE(s.model.sendError(), std::optional(QStringLiteral("Some attachments failed: big.bin: too large")));
        QVERIFY(s.controller.sendInFlight());
        QCOMPARE(s.controller.pendingAttachmentSendCleanup(), QList<QUrl>{url(QStringLiteral("file"))});
        s.model.send()->acknowledgeComposerClear();
        QCOMPARE(s.controller.inputText(), QString());
        QVERIFY(s.controller.attachments().isEmpty());
        QVERIFY(!s.controller.sendInFlight());
    }

    // Against the real stand-in: typed, sent with Return, cleared, answered.
    void typeReturnSendsAndReplyStreams()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        WiringScreen s;
        QVERIFY(LiveChat::attach(s.model, endpoint, QStringLiteral("wiring-text")));
        s.type(QStringLiteral("hello there"));
        s.pressReturn();
        QTRY_VERIFY(s.controller.sendInFlight());
        QCOMPARE(s.controller.inputText(), QString());
        QCOMPARE(s.field()->toPlainText(), QString());
        QCOMPARE(s.controller.inputFocusTrigger(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!s.controller.sendInFlight(), 15000);
        QCOMPARE(s.controller.pendingTextSendSnapshot(), QString());
        QVERIFY(LiveChat::waitTurnOver(s.model));
        QCOMPARE(firstUser(s.model)->text, QStringLiteral("hello there"));
        QVERIFY(LiveChat::lastAgent(s.model)->text.startsWith(QStringLiteral("No language model is configured")));
    }

    // Five million characters of prose pasted with Ctrl+V reach the binding whole; Return sends
    // them, the backend refuses them as too long, and the composer holds them again.
    void aPastedTextTooLongIsRefusedAndKept()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        WiringScreen s;
        QVERIFY(LiveChat::attach(s.model, endpoint, QStringLiteral("wiring-too-long")));
        const QString prose =
            QStringLiteral("The river ran low that summer, and the boats lay in the mud.\nNobody remembered a drier year.\n\n")
                .repeated(60000)
                .left(5000000);
        QGuiApplication::clipboard()->setText(prose);
        s.field()->setFocus();
        QTest::keyClick(s.field(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(s.field()->toPlainText() == prose);
        QTRY_VERIFY(s.controller.inputText() == prose);
        s.pressReturn();
        QTRY_VERIFY_WITH_TIMEOUT(s.model.sendError().has_value(), 30000);
        QCOMPARE(*s.model.sendError(), QStringLiteral("The message is too long: a message holds at most 200,000 "
                                                      "characters. Attach a long text as a file instead."));
        QTRY_VERIFY(!s.controller.sendInFlight());
        // What comes back is what was sent: the text without the blank lines at its end.
        const QString sent = prose.trimmed();
        QVERIFY(sent.size() > 4999000);
        QVERIFY(s.controller.inputText() == sent);
        QVERIFY(s.field()->toPlainText() == sent);
        QVERIFY(!firstUser(s.model));
    }

    void stopWhileReplyStreams()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        WiringScreen s;
        QVERIFY(LiveChat::attach(s.model, endpoint, QStringLiteral("wiring-stop")));
        s.type(QStringLiteral("tell me"));
        s.pressReturn();
        QTRY_VERIFY_WITH_TIMEOUT(s.bar.inputs().sendButtonState == QLatin1String("stop"), 10000);
        QVERIFY(QTest::qWaitFor([&] { return LiveChat::lastAgent(s.model) && !LiveChat::lastAgent(s.model)->text.isEmpty(); }, 10000));
        s.bar.stopButton()->click();
        QVERIFY(LiveChat::waitTurnOver(s.model));
        const QString stopped = LiveChat::lastAgent(s.model)->text;
        QVERIFY2(stopped.size() < 120, qPrintable(stopped));
        QTRY_VERIFY(!s.controller.sendInFlight());
    }

    void editLastMessage()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        WiringScreen s;
        QVERIFY(LiveChat::attach(s.model, endpoint, QStringLiteral("wiring-edit")));
        s.type(QStringLiteral("first"));
        s.pressReturn();
        QVERIFY(LiveChat::waitTurnOver(s.model));
        QTRY_VERIFY(!s.controller.sendInFlight());

        s.model.beginEditLastMessage();
        QTRY_VERIFY_WITH_TIMEOUT(s.bar.inputs().isEditing, 5000);
        QCOMPARE(s.controller.inputText(), QStringLiteral("first"));
        QCOMPARE(s.field()->toPlainText(), QStringLiteral("first"));
        s.field()->selectAll();
        s.type(QStringLiteral("second"));
        s.pressReturn();
        QTRY_VERIFY(s.controller.sendInFlight());
        // Typed while the edit goes out: kept once the edited text leaves the composer.
        s.type(QStringLiteral(" and third"));
        // The edit clears the composer once the view model accepted it, and ends edit mode.
        QTRY_VERIFY_WITH_TIMEOUT(!s.model.isEditing(), 10000);
        QCOMPARE(s.controller.inputText(), QStringLiteral("and third"));
        s.controller.setInputText(QString());
        QVERIFY(!s.bar.inputs().isEditing);
        QVERIFY(LiveChat::waitTurnOver(s.model));
        QTRY_VERIFY_WITH_TIMEOUT(firstUser(s.model) && firstUser(s.model)->text == QLatin1String("second"), 10000);
        QTRY_VERIFY(!s.controller.sendInFlight());
    }

    void awkwardAttachmentUploadedAndReleased()
    {
        // A pasted file this process wrote, renamed to a name with quotes, spaces and umlauts.
        std::unique_ptr<QTemporaryFile> temp = PrivateTemp::createFile(QStringLiteral("kavo_paste_"), QStringLiteral(".txt"));
        QVERIFY(temp);
        temp->write("pasted");
        temp->close();
        const QString awkward = QFileInfo(temp->fileName()).dir().filePath(QStringLiteral("kavo_paste_ \"b\" ü #1.txt"));
        QFile::remove(awkward);
        QVERIFY(QFile::rename(temp->fileName(), awkward));
        ComposerTemporaryFiles::shared().record(awkward);

        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        WiringScreen s;
        QVERIFY(LiveChat::attach(s.model, endpoint, QStringLiteral("wiring-upload")));
        s.bar.addAttachments({QUrl::fromLocalFile(awkward), url(QStringLiteral("file"))});
        s.type(QStringLiteral("see these"));
        s.pressReturn();
        QTRY_VERIFY(s.controller.sendInFlight());
        // The composer keeps everything until the backend acknowledges.
        QCOMPARE(s.controller.inputText(), QStringLiteral("see these"));
        QCOMPARE(s.controller.attachments().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!s.controller.sendInFlight(), 15000);
        QCOMPARE(s.controller.inputText(), QString());
        QVERIFY(s.controller.attachments().isEmpty());
        QVERIFY(s.controller.pendingAttachmentSendCleanup().isEmpty());
        QVERIFY(s.bar.chips().isEmpty());
        // Our own temporary file is gone; the user's file is untouched.
        QVERIFY(!QFile::exists(awkward));
        QVERIFY(QFile::exists(filePath()));
        QVERIFY(LiveChat::waitTurnOver(s.model));
        const std::optional<ChatMessage> user = firstUser(s.model);
        QVERIFY(user);
        QCOMPARE(user->text, QStringLiteral("see these"));
        QCOMPARE(user->fileAttachments.size(), 2);
        QCOMPARE(user->fileAttachments[0].filename, QStringLiteral("kavo_paste_ \"b\" ü #1.txt"));
    }
};

KAVO_TEST(TestComposerWiring)
#include "TestComposerWiring.moc"
