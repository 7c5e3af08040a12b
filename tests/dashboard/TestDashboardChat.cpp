#include "app/BackendRequest.h"
#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "dashboard/DashboardChatPanel.h"
#include "dashboard/DashboardChatViewModel.h"
#include "dashboard/DashboardViewModel.h"
#include "design/StreamingReveal.h"
#include "design/ThemeLookup.h"
#include "platform/UserDefaults.h"
#include "support/SilentStreamPeer.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "text/BubbleTextView.h"
#include "text/SelectableTextHost.h"

#include <QAbstractTextDocumentLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace {

QJsonArray dashboardChatRows(const QList<QPair<QString, QString>>& rows)
{
    QJsonArray array;
    for (const auto& [role, content] : rows)
        array.append(QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}});
    return array;
}

QString dashboardChatEvent(const QJsonObject& event)
{
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

// A plain request to the stand-in (test routes and checks).
QJsonValue dashboardChatBackendJSON(const StandinBackend& backend, const QByteArray& method, const QString& path,
                                    const QJsonObject& body = {})
{
    QNetworkAccessManager manager;
    QUrl url = backend.baseUrl();
    const qsizetype question = path.indexOf(QLatin1Char('?'));
    url.setPath(QLatin1Char('/') + path.left(question));
    if (question >= 0)
        url.setQuery(path.mid(question + 1));
    QNetworkRequest request(url);
    request.setRawHeader("X-Auth-Token", backend.token().toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = manager.sendCustomRequest(request, method, QJsonDocument(body).toJson());
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(15000);
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    reply->deleteLater();
    if (document.isArray())
        return document.array();
    return document.object();
}

} // namespace

// The dashboard's mini-chat: commands, history, stream events, and turns against the stand-in.
class TestDashboardChat : public QObject
{
    Q_OBJECT

private slots:
    // The agent's own line breaks stay lines; a table keeps its rows together, so it is one
    // table with its columns lined up rather than a box per row.
    void repliesKeepTheirLineBreaksAndTables_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("markdown");
        QTest::newRow("lines") << "Disk is fine.\nMemory is fine." << "Disk is fine.\n\nMemory is fine.";
        QTest::newRow("table") << "Usage:\n| Disk | Free |\n| --- | ---: |\n| / | 53 GB |\n| /home | 9 GB |\nAll good."
                               << "Usage:\n\n| Disk | Free |\n| --- | ---: |\n| / | 53 GB |\n| /home | 9 GB |\n\nAll good.";
        QTest::newRow("table without outer pipes") << "Disk | Free\n--- | ---\n/ | 53 GB"
                                                   << "Disk | Free\n--- | ---\n/ | 53 GB";
        QTest::newRow("a pipe in a sentence") << "a | b\nnext" << "a | b\n\nnext";
        QTest::newRow("fenced code") << "```\nx\ny\n```" << "```\nx\ny\n```";
    }
    void repliesKeepTheirLineBreaksAndTables()
    {
        QFETCH(QString, reply);
        QTEST(DashboardChatPanel::markdownKeepingLineBreaks(reply), "markdown");
    }

    void slashCommands_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("command"); // -1 none, 0 new, 1 help
        QTest::newRow("new") << "/new" << 0;
        QTest::newRow("NEW with spaces") << "  /NEW \n" << 0;
        QTest::newRow("new please") << "/new please" << -1;
        QTest::newRow("newchat") << "/newchat" << -1;
        QTest::newRow("help") << "/help" << 1;
        QTest::newRow("Help me") << "/Help me" << 1;
        QTest::newRow("helpful") << "/helpful" << -1;
        QTest::newRow("plain") << "hello" << -1;
    }

    void slashCommands()
    {
        QFETCH(QString, text);
        QFETCH(int, command);
        const std::optional<DashboardChatCommand> parsed = parseDashboardSlashCommand(text);
        QCOMPARE(parsed ? int(*parsed) : -1, command);
    }

    void historyBecomesMessages()
    {
        const QJsonArray rows = dashboardChatRows({{"user", "  hello \n"}, {"system", "x"}, {"assistant", "init"},
                                                   {"assistant", "   "}, {"tool", "t"}, {"assistant", "**Hi**"}});
        QJsonArray withBadContent = rows;
        withBadContent.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), 3}});
        const QList<DashboardChatMessage> messages = dashboardMessagesFromHistory(withBadContent, 50);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.first().text, QStringLiteral("hello"));
        QVERIFY(messages.first().isUser);
        QVERIFY(!messages.last().isUser && !messages.last().isStreaming);

        QList<QPair<QString, QString>> many;
        for (int i = 0; i < 120; ++i)
            many.append({i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"), QString::number(i)});
        const QList<DashboardChatMessage> newest = dashboardMessagesFromHistory(dashboardChatRows(many), 50);
        QCOMPARE(newest.size(), 50);
        QCOMPARE(newest.first().text, QStringLiteral("70"));
        QCOMPARE(newest.last().text, QStringLiteral("119"));

        QList<DashboardChatMessage> other = messages;
        other[0].text += QStringLiteral("  ");
        other[1].id = QUuid::createUuid();
        QVERIFY(isSameDashboardTranscript(messages, other));
        other[1].isUser = true;
        QVERIFY(!isSameDashboardTranscript(messages, other));
        QVERIFY(!isSameDashboardTranscript(messages, messages.mid(1)));
    }

    // A reply the backend stored as cut off keeps that mark in the list, as the main chat shows it.
    void cutOffRepliesAreMarked_data()
    {
        QTest::addColumn<QJsonArray>("rows");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("marks");
        const auto row = [](const char* role, const char* content, const char* kind = nullptr) {
            QJsonObject object{{QStringLiteral("role"), QLatin1String(role)}, {QStringLiteral("content"), QLatin1String(content)}};
            if (kind)
                object.insert(QStringLiteral("kind"), QLatin1String(kind));
            return object;
        };
        QTest::newRow("cut in its text") << QJsonArray{row("user", "Q"), row("assistant", "Half an ans", "interrupted")}
                                         << QStringList{"Q", "Half an ans"} << QList<bool>{false, true};
        QTest::newRow("closed by an empty row")
            << QJsonArray{row("user", "Q"), row("assistant", "Words"), row("assistant", "", "interrupted")}
            << QStringList{"Q", "Words"} << QList<bool>{false, true};
        QTest::newRow("cut before its first word") << QJsonArray{row("user", "Q"), row("assistant", " ", "interrupted")}
                                                   << QStringList{"Q", ""} << QList<bool>{false, true};
        QTest::newRow("dismissed") << QJsonArray{row("user", "Q"), row("assistant", "Half", "interrupted_dismissed")}
                                   << QStringList{"Q", "Half"} << QList<bool>{false, false};
        QTest::newRow("whole") << QJsonArray{row("user", "Q"), row("assistant", "All of it")}
                               << QStringList{"Q", "All of it"} << QList<bool>{false, false};
    }
    void cutOffRepliesAreMarked()
    {
        QFETCH(QJsonArray, rows);
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, marks);
        const QList<DashboardChatMessage> messages = dashboardMessagesFromHistory(rows, 50);
        QStringList shownTexts;
        QList<bool> shownMarks;
        for (const DashboardChatMessage& message : messages) {
            shownTexts << message.text;
            shownMarks << message.isInterrupted;
        }
        QCOMPARE(shownTexts, texts);
        QCOMPARE(shownMarks, marks);
        // A reply that was cut since the list was built is not the same transcript.
        QList<DashboardChatMessage> unmarked = messages;
        for (DashboardChatMessage& message : unmarked)
            message.isInterrupted = false;
        QCOMPARE(isSameDashboardTranscript(messages, unmarked), !marks.contains(true));
    }

    void threadIDIsStoredOnce()
    {
        UserDefaults::standard().remove(QString::fromLatin1(DashboardChatViewModel::kThreadIDKey));
        DashboardChatViewModel chat;
        const QString made = chat.threadID();
        QCOMPARE(made.size(), 36);
        QCOMPARE(made, made.toLower());
        QCOMPARE(chat.threadID(), made);
        UserDefaults::standard().setValue(QString::fromLatin1(DashboardChatViewModel::kThreadIDKey), QStringLiteral("  abc\n"));
        QCOMPARE(chat.threadID(), QStringLiteral("abc"));
        QCOMPARE(UserDefaults::standard().stringValue(QString::fromLatin1(DashboardChatViewModel::kThreadIDKey)),
                 QStringLiteral("  abc\n"));
    }

    void streamEventsBuildTheReply()
    {
        DashboardChatViewModel chat;
        const QString thread = QStringLiteral("t1");
        const auto event = [&chat, &thread](const QJsonObject& object) { chat.handleStreamEvent(dashboardChatEvent(object), thread); };
        event({{"type", "thinking_show"}});
        QCOMPARE(chat.statusLine(), QStringLiteral("Working…"));
        QVERIFY(chat.isWorking());
        event({{"type", "thinking_hide"}});
        QVERIFY(chat.isWorking());
        event({{"type", "tool_start"}, {"tool_name", "search"}});
        QCOMPARE(chat.statusLine(), QStringLiteral("Running search…"));
        event({{"type", "tool_result"}});
        QCOMPARE(chat.statusLine(), QStringLiteral("Working…"));
        event({{"type", "status"}, {"visible", true}, {"text", ""}});
        QCOMPARE(chat.statusLine(), QStringLiteral("Working…"));
        event({{"type", "chunk"}, {"text", "Hel"}, {"thread_id", "other"}});
        QVERIFY(chat.messages().isEmpty());
        event({{"type", "chunk"}, {"text", "Hel"}});
        event({{"type", "chunk"}, {"text", "lo"}, {"thread_id", "t1"}});
        QCOMPARE(chat.messages().size(), 1);
        QCOMPARE(chat.messages().first().text, QStringLiteral("Hello"));
        QVERIFY(chat.messages().first().isStreaming);
        event({{"type", "message_update"}, {"text", "Hello there"}});
        QCOMPARE(chat.messages().first().text, QStringLiteral("Hello there"));
        QVERIFY(!chat.messages().first().isStreaming);
        QVERIFY(!chat.isWorking());
        QVERIFY(chat.statusLine().isEmpty());
        event({{"type", "send_button"}, {"state", "send"}});
        QVERIFY(!chat.isSending());

        // An empty placeholder goes when the update brings no text.
        event({{"type", "message_add"}, {"text", ""}});
        QCOMPARE(chat.messages().size(), 2);
        QVERIFY(chat.messages().last().isStreaming);
        event({{"type", "message_update"}, {"text", ""}});
        QCOMPARE(chat.messages().size(), 1);
        event({{"type", "message_add"}, {"bubble_type", "error"}, {"text", ""}});
        QCOMPARE(chat.messages().size(), 2);
        QVERIFY(!chat.messages().last().isUser);
        // "message_update" without a streaming message appends one that a later chunk continues.
        DashboardChatViewModel fresh;
        fresh.handleStreamEvent(dashboardChatEvent({{"type", "message_update"}, {"text", "A"}}), thread);
        fresh.handleStreamEvent(dashboardChatEvent({{"type", "chunk"}, {"text", "B"}}), thread);
        QCOMPARE(fresh.messages().size(), 1);
        QCOMPARE(fresh.messages().first().text, QStringLiteral("AB"));
        // Not events: not an object, or an empty one.
        chat.handleStreamEvent(QStringLiteral("[1]"), thread);
        chat.handleStreamEvent(QStringLiteral("{}"), thread);
        QCOMPARE(chat.messages().size(), 2);
    }

    void sendErrorGivesTheTextBack()
    {
        DashboardChatViewModel chat;
        chat.handleStreamEvent(dashboardChatEvent({{"type", "send_error"}}), QStringLiteral("t"));
        QCOMPARE(chat.statusLine(), QStringLiteral("Wait for the current reply to finish before sending again."));
        chat.handleSlashCommand(DashboardChatCommand::Help);
        QCOMPARE(chat.messages().last().text,
                 QStringLiteral("Commands:\n/new — start a fresh conversation\n/help — show this list"));
    }

    void slashCommandsNeedNoBackend()
    {
        DashboardChatViewModel chat;
        const QString before = chat.threadID();
        chat.setComposerText(QStringLiteral("/help me"));
        chat.send();
        QTRY_COMPARE(chat.messages().size(), 1);
        QVERIFY(chat.composerText().isEmpty());
        chat.setComposerText(QStringLiteral(" /new "));
        chat.send();
        QTRY_VERIFY(chat.messages().isEmpty());
        QVERIFY(chat.threadID() != before);
        chat.setComposerText(QStringLiteral("hello"));
        chat.send();
        QTRY_COMPARE(chat.statusLine(), QStringLiteral("Backend unavailable"));
        QCOMPARE(chat.composerText(), QStringLiteral("hello"));
        QVERIFY(!chat.isSending());
    }

    // A stream whose peer took the connection and went silent, before its headers or after
    // them, is dropped after the longest wait for data and opened again; nothing is shown.
    void aSilentStreamIsOpenedAgain_data()
    {
        QTest::addColumn<bool>("answersHeaders");
        QTest::newRow("no headers") << false;
        QTest::newRow("headers, then nothing") << true;
    }

    void aSilentStreamIsOpenedAgain()
    {
        QFETCH(bool, answersHeaders);
        SilentStreamPeer peer(answersHeaders);
        StaticBackendEndpoint endpoint(peer.url(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());
        DashboardChatViewModel chat;
        DashboardChatViewModel::StreamTiming timing;
        timing.failedRetry = std::chrono::milliseconds(20);
        timing.dataWait = std::chrono::milliseconds(500);
        chat.setStreamTiming(timing);
        chat.setBackend(&endpoint);
        chat.connectStream();
        // With headers, two connections that opened: the one after the silent one too.
        QTRY_VERIFY_WITH_TIMEOUT(peer.accepted >= 2 && (!answersHeaders || chat.streamConnectionCount() >= 2), 20000);
        QVERIFY(chat.isStreamConnected());
        QVERIFY(chat.statusLine().isEmpty());
        chat.stop();
    }

    // A backend replaced while the old connection never reports its end: the stream moves to
    // the new address at once, without waiting out the longest wait for data.
    void aStreamFollowsANewBackendAtOnce()
    {
        SilentStreamPeer gone(false);
        StaticBackendEndpoint endpoint(gone.url(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());
        DashboardChatViewModel chat;
        chat.setBackend(&endpoint);
        chat.connectStream();
        QTRY_VERIFY_WITH_TIMEOUT(gone.accepted >= 1, 10000);

        // A state change alone keeps the connection.
        endpoint.setState(BackendState::starting());
        endpoint.setState(BackendState::ready());
        QTest::qWait(50);
        QCOMPARE(gone.accepted, 1);
        SilentStreamPeer restarted(true);
        endpoint.setReady(restarted.url(), QStringLiteral("new token"));
        QTRY_VERIFY_WITH_TIMEOUT(chat.streamConnectionCount() == 1, 10000);
        QCOMPARE(restarted.accepted, 1);
        QCOMPARE(gone.accepted, 1);
        QVERIFY(chat.isStreamConnected());
        chat.stop();
    }

    void hintLines()
    {
        QCOMPARE(DashboardChatPanel::contextLinesFor(nullptr), QStringList());
    }

    void aTurnAgainstTheStandin()
    {
        qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.05");
        StandinBackend backend;
        const bool started = backend.start();
        qunsetenv("KAVO_TEST_CHAT_CHUNK_DELAY");
        QVERIFY2(started, qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        endpoint.setState(BackendState::ready());
        UserDefaults::standard().remove(QString::fromLatin1(DashboardChatViewModel::kThreadIDKey));

        DashboardChatViewModel chat;
        chat.setBackend(&endpoint);
        chat.connectStream();
        QTRY_VERIFY_WITH_TIMEOUT(chat.streamConnectionCount() >= 1, 15000);
        chat.setComposerText(QStringLiteral("  first question  "));
        chat.send();
        // The user's line shows before the send is answered.
        QTRY_VERIFY(!chat.messages().isEmpty());
        QCOMPARE(chat.messages().first().text, QStringLiteral("first question"));
        QVERIFY(chat.isSending());
        QTRY_VERIFY_WITH_TIMEOUT(chat.composerText().isEmpty() && chat.messages().size() >= 2, 15000);
        // A second send while the reply runs is refused by the model.
        chat.setComposerText(QStringLiteral("too soon"));
        chat.send();
        QCOMPARE(chat.composerText(), QStringLiteral("too soon"));
        QTRY_VERIFY_WITH_TIMEOUT(!chat.isSending() && !chat.isWorking(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(chat.messages().size(), 2, 10000);
        QVERIFY(chat.messages().first().isUser && !chat.messages().last().isUser);

        // Both turns are in the history, and the conversation is filed in "Dashboard".
        const QString thread = chat.threadID();
        const QJsonArray history =
            dashboardChatBackendJSON(backend, "GET", QStringLiteral("chat/messages?thread_id=") + thread).toArray();
        QCOMPARE(history.size(), 2);
        const QJsonArray folders = dashboardChatBackendJSON(backend, "GET", QStringLiteral("conversations/folders")).toArray();
        QString folderID;
        for (const QJsonValue& folder : folders) {
            if (folder[QStringLiteral("name")].toString() == QLatin1String("Dashboard"))
                folderID = folder[QStringLiteral("id")].toString();
        }
        QVERIFY(!folderID.isEmpty());
        const QJsonArray conversations = dashboardChatBackendJSON(backend, "GET", QStringLiteral("conversations")).toArray();
        bool filed = false;
        for (const QJsonValue& conversation : conversations)
            filed = filed || (conversation[QStringLiteral("thread_id")].toString() == thread
                              && conversation[QStringLiteral("folder_id")].toString() == folderID
                              && conversation[QStringLiteral("title")].toString() == QLatin1String("Dashboard"));
        QVERIFY(filed);

        // A 409 from the backend while its reply runs keeps the text and takes the line back.
        chat.setComposerText(QStringLiteral("second"));
        chat.send();
        QTRY_VERIFY_WITH_TIMEOUT(chat.isWorking(), 15000);
        chat.handleStreamEvent(dashboardChatEvent({{"type", "send_button"}, {"state", "send"}}), thread);
        QVERIFY(!chat.isSending());
        chat.setComposerText(QStringLiteral("third"));
        chat.send();
        QTRY_COMPARE_WITH_TIMEOUT(chat.statusLine(), QStringLiteral("Wait for the current reply to finish before sending again."),
                                  15000);
        QCOMPARE(chat.composerText(), QStringLiteral("third"));
        QVERIFY(chat.messages().last().text != QLatin1String("third"));
        QTRY_VERIFY_WITH_TIMEOUT(dashboardChatBackendJSON(backend, "GET", QStringLiteral("chat/messages?thread_id=") + thread)
                                         .toArray()
                                         .size()
                                     == 4,
                                 20000);

        // A lost end-of-reply never locks the chat: "/new" works, and a reconnect starts idle.
        chat.handleStreamEvent(dashboardChatEvent({{"type", "send_button"}, {"state", "stop"}}), thread);
        QVERIFY(chat.isWorking());
        chat.setComposerText(QStringLiteral("/new"));
        chat.send();
        QTRY_VERIFY(chat.messages().isEmpty() && !chat.isWorking());
        QVERIFY(chat.threadID() != thread);

        // A restarted backend on a new address: the stream follows it.
        const int connections = chat.streamConnectionCount();
        chat.handleStreamEvent(dashboardChatEvent({{"type", "thinking_show"}}), chat.threadID());
        QVERIFY(chat.isWorking());
        backend.stop();
        StandinBackend restarted;
        QVERIFY2(restarted.start(), qPrintable(restarted.standardError()));
        endpoint.setReady(restarted.baseUrl(), restarted.token());
        QTRY_VERIFY_WITH_TIMEOUT(chat.streamConnectionCount() > connections, 20000);
        // The restarted backend has the stream, not only the old one that answered it late.
        QTRY_VERIFY_WITH_TIMEOUT(dashboardChatBackendJSON(restarted, "GET", QStringLiteral("test/subscribers/system_events"))
                                         .toObject()
                                         .value(QStringLiteral("count"))
                                         .toInt()
                                     >= 1,
                                 20000);
        QVERIFY(!chat.isWorking());
        chat.stop();
        QVERIFY(!chat.isStreamConnected());
        restarted.stop();
    }

    // The standard list reveals only rows that are new since the last build (fade and rise in
    // from the bottom) and scrolls to the end with an animation, unless motion is calm.
    void newRowsRevealAndScroll_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("motion");
        QTest::addColumn<bool>("reveals");
        QTest::addColumn<bool>("animatesScroll");
        QTest::newRow("standard") << int(DashboardChatPanel::Style::Standard) << "standard" << true << true;
        QTest::newRow("standard calm") << int(DashboardChatPanel::Style::Standard) << "calm" << true << false;
        QTest::newRow("compact") << int(DashboardChatPanel::Style::Compact) << "standard" << false << true;
    }
    void newRowsRevealAndScroll()
    {
        QFETCH(int, style);
        QFETCH(QString, motion);
        QFETCH(bool, reveals);
        QFETCH(bool, animatesScroll);
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_preference"), motion);
        const auto restore = qScopeGuard([] { UserDefaults::standard().remove(QStringLiteral("kavo_motion_preference")); });
        DashboardViewModel dashboard;
        DashboardChatPanel panel(&dashboard, nullptr, DashboardChatPanel::Style(style), {});
        panel.resize(360, 300);
        panel.show();
        const auto addReply = [&panel](const QString& text) {
            panel.chat()->handleStreamEvent(dashboardChatEvent({{"type", "message_add"}, {"text", text}}), QString());
            panel.chat()->handleStreamEvent(dashboardChatEvent({{"type", "send_button"}, {"state", "send"}}), QString());
        };
        for (int i = 0; i < 4; ++i)
            addReply(QStringLiteral("Earlier message %1 with enough words to wrap over a line or two here").arg(i));
        const QList<DashboardChatMessage> earlier = panel.chat()->messages();
        QCOMPARE(earlier.size(), 4);
        QWidget* firstRow = panel.messageRow(earlier.first().id);
        QVERIFY(firstRow);
        QGraphicsEffect* firstEffect = firstRow->graphicsEffect();
        QCOMPARE(qobject_cast<StreamingReveal*>(firstEffect) != nullptr, reveals);
        addReply(QStringLiteral("A new reply"));
        const QList<DashboardChatMessage> messages = panel.chat()->messages();
        QWidget* added = panel.messageRow(messages.last().id);
        QVERIFY(added);
        QCOMPARE(qobject_cast<StreamingReveal*>(added->graphicsEffect()) != nullptr, reveals);
        // Rows already on screen stay as they are: same row, not revealed again.
        QCOMPARE(panel.messageRow(earlier.first().id), firstRow);
        QCOMPARE(firstRow->graphicsEffect(), firstEffect);
        // The end of the list comes into view either way.
        if (animatesScroll)
            QTRY_VERIFY(panel.scrollAnimation());
        QTRY_VERIFY(panel.scrollAnimation() == nullptr
                    || panel.scrollAnimation()->state() != QAbstractAnimation::Running);
        QCOMPARE(panel.scrollAnimation() != nullptr, animatesScroll);
        QScrollArea* scroll = panel.findChild<QScrollArea*>(QStringLiteral("DashboardChatScroll"));
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QTRY_COMPARE(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());
    }

    // A reply with a table takes the width of the chat's column, as a table takes the width it
    // is given, and its cells break only between words.
    void aTableTakesTheColumnsWidth()
    {
        DashboardViewModel dashboard;
        DashboardChatPanel panel(&dashboard, nullptr, DashboardChatPanel::Style::Standard, {});
        panel.resize(460, 600);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QString table = QStringLiteral("| Posten | Betrag | Datum |\n|---|---:|---|\n"
                                             "| Miete Wohnung | 1.234,56 € | 03.02.2027 |\n| Strom | 89,10 € | 15.02.2027 |");
        panel.chat()->handleStreamEvent(dashboardChatEvent({{"type", "message_add"}, {"text", table}}), QString());
        panel.chat()->handleStreamEvent(dashboardChatEvent({{"type", "send_button"}, {"state", "send"}}), QString());
        QWidget* row = panel.messageRow(panel.chat()->messages().last().id);
        QVERIFY(row);
        auto* text = row->findChild<SelectableTextHost*>();
        QVERIFY(text);
        const QScrollArea* scroll = panel.findChild<QScrollArea*>(QStringLiteral("DashboardChatScroll"));
        // The row's bubble may be as wide as the list less the room kept beside it, and holds its
        // text 12 points in from either side.
        const int column = scroll->viewport()->width() - 24 - 4 - 24;
        QTRY_COMPARE(text->width(), column);
        QTextDocument& shown = *text->textView()->document();
        QCOMPARE(shown.textWidth(), qreal(column));
        shown.documentLayout()->documentSize();
        for (QTextBlock block = shown.begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            for (int i = 1; layout && i < layout->lineCount(); ++i) {
                const int start = layout->lineAt(i).textStart();
                QVERIFY2(block.text().at(start - 1).isSpace(), qPrintable(block.text()));
            }
        }
    }

    // A reply that streams in keeps its end in view while the list stays at its end; once the
    // user scrolls up, the list stays where the user put it.
    void aStreamingReplyIsFollowed_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("standard") << int(DashboardChatPanel::Style::Standard);
        QTest::newRow("compact") << int(DashboardChatPanel::Style::Compact);
    }
    void aStreamingReplyIsFollowed()
    {
        QFETCH(int, style);
        DashboardViewModel dashboard;
        DashboardChatPanel panel(&dashboard, nullptr, DashboardChatPanel::Style(style), {});
        panel.resize(360, 420);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        DashboardChatViewModel* chat = panel.chat();
        const auto event = [chat](const QJsonObject& object) { chat->handleStreamEvent(dashboardChatEvent(object), QString()); };
        for (int i = 0; i < 3; ++i) {
            event({{"type", "message_add"}, {"text", QStringLiteral("Earlier reply %1").arg(i)}});
            event({{"type", "send_button"}, {"state", "send"}});
        }
        QScrollBar* bar = panel.findChild<QScrollArea*>(QStringLiteral("DashboardChatScroll"))->verticalScrollBar();
        const auto settled = [&panel] {
            return !panel.scrollAnimation() || panel.scrollAnimation()->state() != QAbstractAnimation::Running;
        };
        event({{"type", "chunk"}, {"text", "The reply begins."}});
        for (int line = 0; line < 40; ++line) {
            event({{"type", "chunk"}, {"text", QStringLiteral("\n\nLine %1 of a long streaming reply.").arg(line)}});
            if (line % 8 == 7) {
                // The text is laid out a moment later; the list follows its growth.
                const int before = bar->maximum();
                QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > before, 10000);
                QTRY_VERIFY(settled());
                QTRY_COMPARE(bar->value(), bar->maximum());
            }
        }
        // The user scrolls up with the wheel: more text no longer moves the list.
        QWidget* viewport = panel.findChild<QScrollArea*>(QStringLiteral("DashboardChatScroll"))->viewport();
        QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 360), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        const int readAt = bar->value();
        QVERIFY(readAt < bar->maximum());
        for (int line = 0; line < 5; ++line)
            event({{"type", "chunk"}, {"text", QStringLiteral("\n\nMore line %1.").arg(line)}});
        QTest::qWait(100);
        QCOMPARE(bar->value(), readAt);
        // Back at the end, it follows again.
        bar->setValue(bar->maximum());
        event({{"type", "chunk"}, {"text", "\n\nThe last line."}});
        QTRY_VERIFY(settled());
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    void panelRenders_data()
    {
        addAppearanceRows();
    }

    void panelRenders()
    {
        const RowAppearance appearance;
        DashboardViewModel dashboard;
        DashboardChatPanel panel(&dashboard, nullptr, DashboardChatPanel::Style::Compact,
                                 {QStringLiteral("Diagnose my computer"), QStringLiteral("Summarize today"),
                                  QStringLiteral("Find recent files")});
        panel.resize(360, 460);
        panel.show();
        QVERIFY(!panel.sendButton()->isEnabled());
        panel.pickSuggestion(QStringLiteral("Summarize today"));
        QCOMPARE(panel.composer()->toPlainText(), QStringLiteral("Summarize today"));
        QVERIFY(panel.sendButton()->isEnabled());
        panel.chat()->setComposerText(QStringLiteral("   "));
        QVERIFY(!panel.sendButton()->isEnabled());
        for (int i = 0; i < 4; ++i) {
            panel.chat()->handleStreamEvent(
                dashboardChatEvent({{"type", "message_add"}, {"text", QStringLiteral("Reply **%1** with `code`").arg(i)}}),
                QString());
            panel.chat()->handleStreamEvent(dashboardChatEvent({{"type", "send_button"}, {"state", "send"}}), QString());
        }
        panel.chat()->handleSlashCommand(DashboardChatCommand::Help);
        panel.chat()->handleSlashCommand(DashboardChatCommand::Help);
        panel.chat()->handleStreamEvent(dashboardChatEvent({{"type", "tool_start"}, {"tool_name", "search"}}), QString());
        QCOMPARE(panel.chat()->messages().size(), 6);
        panel.chat()->handleStreamEvent(dashboardChatEvent({{"type", "message_add"}, {"text", ""}}), QString());
        QCOMPARE(panel.shownMessageCount(), 6);
        QTest::qWait(50);
        QTRY_VERIFY(!panel.scrollAnimation() || panel.scrollAnimation()->state() != QAbstractAnimation::Running);
        QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(ThemeLookup::currentTheme().surface.canvas);
        QPainter painter(&image);
        panel.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        QVERIFY(image.save(shotPath(QStringLiteral("dashboard-chat-") + appearance.suffix())));
    }
};

KAVO_TEST(TestDashboardChat)
#include "TestDashboardChat.moc"
