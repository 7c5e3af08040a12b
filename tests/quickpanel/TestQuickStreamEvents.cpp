#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/DisplayWindowItem.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatViewModel.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "results/DisplayWindowController.h"
#include "results/DisplayWindowEvent.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

namespace {

QString quickEvent(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString quickTyped(const QString& type, QJsonObject object = {})
{
    object.insert(QStringLiteral("type"), type);
    return quickEvent(object);
}

} // namespace

class TestQuickStreamEvents : public QObject
{
    Q_OBJECT

    StaticBackendEndpoint* m_backend = nullptr;
    CompactPanelFocusTrigger* m_trigger = nullptr;
    CompactQuickViewModel* m_model = nullptr;

    void send(const QString& type, const QJsonObject& fields = {}) { m_model->handleQuickStreamEvent(quickTyped(type, fields)); }
    QStringList texts() const
    {
        QStringList out;
        for (const QuickPanelMessage& message : m_model->messages())
            out << message.text;
        return out;
    }

private slots:
    void init()
    {
        m_backend = new StaticBackendEndpoint(this);
        m_trigger = new CompactPanelFocusTrigger(this);
        m_model = new CompactQuickViewModel(m_backend, nullptr, m_trigger, this);
    }

    void cleanup()
    {
        delete m_model;
        delete m_trigger;
        delete m_backend;
    }

    void chunksFollowTheRun()
    {
        send(QStringLiteral("thinking_show"));
        QVERIFY(m_model->agentRunActive());
        QCOMPARE(m_model->activityStatusDisplay(), QStringLiteral("Thinking\u2026"));
        send(QStringLiteral("chunk"), {{QStringLiteral("text"), QStringLiteral("Hel")}});
        send(QStringLiteral("chunk"), {{QStringLiteral("text"), QStringLiteral("lo")}});
        QCOMPARE(texts(), QStringList{QStringLiteral("Hello")});
        send(QStringLiteral("message_update"), {{QStringLiteral("text"), QStringLiteral("Hello!")}});
        // A finished bubble is not extended: the next chunk opens a new one.
        send(QStringLiteral("chunk"), {{QStringLiteral("text"), QStringLiteral("More")}});
        QCOMPARE(texts(), (QStringList{QStringLiteral("Hello!"), QStringLiteral("More")}));
        send(QStringLiteral("send_button"), {{QStringLiteral("state"), QStringLiteral("send")}});
        QVERIFY(!m_model->agentRunActive());
        send(QStringLiteral("chunk"), {{QStringLiteral("text"), QStringLiteral(" late")}});
        QCOMPARE(texts().last(), QStringLiteral("More"));
        send(QStringLiteral("thinking_show"));
        send(QStringLiteral("chunk"), {{QStringLiteral("text"), QStringLiteral(" again")}});
        QCOMPARE(texts().last(), QStringLiteral("More again"));
    }

    void toolRowsSplitBubbles()
    {
        send(QStringLiteral("message_add"), {{QStringLiteral("text"), QString()}});
        send(QStringLiteral("tool_start"), {{QStringLiteral("tool_name"), QStringLiteral("search_web")},
                                            {QStringLiteral("tool_call_id"), QStringLiteral("c1")}});
        // The blank placeholder went; the tool row stands alone and pending.
        QCOMPARE(m_model->messages().size(), 1);
        QVERIFY(m_model->messages().first().isToolRow());
        QVERIFY(!m_model->messages().first().toolSuccess);
        send(QStringLiteral("chunk"), {{QStringLiteral("text"), QStringLiteral("after")}});
        send(QStringLiteral("tool_result"), {{QStringLiteral("tool_call_id"), QStringLiteral("c1")},
                                             {QStringLiteral("tool_name"), QStringLiteral("search_web")},
                                             {QStringLiteral("summary"), QStringLiteral("2 results")},
                                             {QStringLiteral("success"), QStringLiteral("false")}});
        QCOMPARE(m_model->messages().size(), 2);
        QCOMPARE(m_model->messages().at(0).toolSuccess, std::optional<bool>(false));
        QCOMPARE(m_model->messages().at(0).text, QStringLiteral("2 results"));
        QCOMPARE(m_model->messages().at(1).text, QStringLiteral("after"));
        // A result for an unknown call adds a completed row labelled from its name.
        send(QStringLiteral("tool_result"), {{QStringLiteral("tool_call_id"), QStringLiteral("zz")},
                                             {QStringLiteral("tool_name"), QStringLiteral("read_file")}});
        QCOMPARE(m_model->messages().last().toolDisplayVerb.value_or(QString()), QStringLiteral("Read file\u2026"));
        QCOMPARE(m_model->messages().last().toolSuccess, std::optional<bool>(true));
    }

    void hiddenToolBubbles()
    {
        UserDefaults::standard().setValue(QStringLiteral("kavo_show_tool_bubbles_in_chat"), false);
        send(QStringLiteral("tool_start"), {{QStringLiteral("tool_name"), QStringLiteral("search_web")}});
        QVERIFY(m_model->messages().isEmpty());
        send(QStringLiteral("tool_start"), {{QStringLiteral("tool_name"), QStringLiteral("read_webpage")}});
        QCOMPARE(m_model->messages().size(), 1);
        send(QStringLiteral("tool_result"), {{QStringLiteral("tool_name"), QStringLiteral("search_web")},
                                             {QStringLiteral("success"), false}});
        QCOMPARE(m_model->messages().size(), 1); // a result without an id completes the newest pending row
        QCOMPARE(m_model->messages().first().toolSuccess, std::optional<bool>(false));
    }

    void userEchoesAndPlaceholders()
    {
        const QJsonObject user{{QStringLiteral("text"), QStringLiteral("hi")}, {QStringLiteral("is_user"), true}};
        send(QStringLiteral("message_add"), user);
        send(QStringLiteral("message_add"), user);
        QCOMPARE(m_model->messages().size(), 1);
        QJsonObject withImage = user;
        withImage.insert(QStringLiteral("image_urls"), QJsonArray{QStringLiteral("data:image/png;base64,AA==")});
        send(QStringLiteral("message_add"), withImage);
        QCOMPARE(m_model->messages().size(), 2);

        send(QStringLiteral("message_add"), {{QStringLiteral("text"), QStringLiteral("   ")}});
        QCOMPARE(m_model->messages().size(), 2);
        send(QStringLiteral("message_add"), {{QStringLiteral("text"), QStringLiteral("   ")}, {QStringLiteral("bubble_type"), QStringLiteral("error")}});
        QCOMPARE(m_model->messages().last().bubbleType, QuickPanelMessage::BubbleType::error);

        // A finished short reply is never emptied by the next placeholder.
        send(QStringLiteral("message_add"), {{QStringLiteral("text"), QStringLiteral("short reply")}});
        send(QStringLiteral("message_update"), {{QStringLiteral("text"), QStringLiteral("short reply")}});
        send(QStringLiteral("message_add"), {{QStringLiteral("text"), QString()}});
        QCOMPARE(m_model->messages().at(m_model->messages().size() - 2).text, QStringLiteral("short reply"));
        QCOMPARE(m_model->messages().last().text, QString());
        // A streaming short placeholder is reused.
        const qsizetype count = m_model->messages().size();
        send(QStringLiteral("message_add"), {{QStringLiteral("text"), QString()}});
        QCOMPARE(m_model->messages().size(), count);
    }

    void statusAndErrors()
    {
        send(QStringLiteral("status"), {{QStringLiteral("text"), QStringLiteral("Reading files")}, {QStringLiteral("visible"), true}});
        QCOMPARE(m_model->activityStatus(), QStringLiteral("Reading files"));
        send(QStringLiteral("status"), {{QStringLiteral("text"), QStringLiteral("x")}, {QStringLiteral("visible"), false}});
        QCOMPARE(m_model->activityStatus(), QStringLiteral("Reading files"));
        send(QStringLiteral("status"), {{QStringLiteral("text"), QString()}, {QStringLiteral("visible"), true}});
        QCOMPARE(m_model->activityStatus(), QStringLiteral("Reading files"));
        send(QStringLiteral("status"), {{QStringLiteral("text"), QString()}, {QStringLiteral("visible"), false}});
        QCOMPARE(m_model->activityStatus(), QString());

        m_model->setText(QStringLiteral("draft"));
        m_model->beginPendingSend(QStringLiteral("draft"), {});
        m_model->setText(QString());
        send(QStringLiteral("send_error"));
        QCOMPARE(m_model->connectionStatus(), QStringLiteral("Wait for the current reply to finish before sending again."));
        QCOMPARE(m_model->text(), QStringLiteral("draft"));
        QVERIFY(!m_model->awaitingSendComposerClear());

        m_model->handleQuickStreamEvent(QStringLiteral("not json"));
        m_model->handleQuickStreamEvent(QStringLiteral("[1,2]"));
        send(QStringLiteral("tool_progress"));
        send(QStringLiteral("message_update"), {{QStringLiteral("text"), QStringLiteral("  ")}});
        QVERIFY(m_model->messages().isEmpty());
    }

    void confirmationClearsOnlyWhatWasSent()
    {
        const QUrl sent = QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"));
        const QUrl later = QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"));
        m_model->setText(QStringLiteral("hello "));
        m_model->appendAttachments({sent});
        m_model->beginPendingSend(QStringLiteral("hello"), {sent});
        m_model->appendAttachments({later});
        send(QStringLiteral("message_add"), {{QStringLiteral("text"), QStringLiteral("hello")}, {QStringLiteral("is_user"), true}});
        QCOMPARE(m_model->text(), QString());
        QCOMPARE(m_model->attachmentURLs(), QList<QUrl>{later});

        m_model->setText(QStringLiteral("second"));
        m_model->beginPendingSend(QStringLiteral("second"), {});
        m_model->setText(QStringLiteral("the second, edited"));
        send(QStringLiteral("send_button"), {{QStringLiteral("state"), QStringLiteral("stop")}});
        QCOMPARE(m_model->text(), QStringLiteral("the second, edited"));
        QVERIFY(!m_model->awaitingSendComposerClear());

        // Words typed after the sent text are the next message: the sent text leaves with its send.
        m_model->setText(QStringLiteral("third"));
        m_model->beginPendingSend(QStringLiteral("third"), {});
        m_model->setText(QStringLiteral("third\nand a fourth"));
        send(QStringLiteral("send_button"), {{QStringLiteral("state"), QStringLiteral("stop")}});
        QCOMPARE(m_model->text(), QStringLiteral("and a fourth"));
    }

    void webUnlockForOtherThreadIgnored()
    {
        UserDefaults::standard().setValue(CompactQuickViewModel::threadIDKey, QStringLiteral("QUICK-1"));
        const quint64 tick = m_model->autoScrollTick();
        send(QStringLiteral("web_unlock_status"), {{QStringLiteral("thread_id"), QStringLiteral("main")},
                                                   {QStringLiteral("host"), QStringLiteral("example.com")},
                                                   {QStringLiteral("state"), QStringLiteral("waiting")}});
        QCOMPARE(m_model->autoScrollTick(), tick);
    }

    void displayWindowRoutesEmbedsAndDeliverables()
    {
        ChatViewModel::setDisplayWindowItemBuilder(&displayWindowItemFromEvent);
        UserDefaults::standard().remove(CompactQuickViewModel::threadIDKey);
        StaticBackendEndpoint backend(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("tok"));
        AppState appState;
        CompactQuickViewModel model(&backend, &appState, m_trigger);
        const QJsonObject embed{{QStringLiteral("type"), QStringLiteral("display_window")},
                                {QStringLiteral("content_type"), QStringLiteral("web_embed")},
                                {QStringLiteral("url"), QStringLiteral("https://player.twitch.tv/?channel=a")},
                                {QStringLiteral("title"), QStringLiteral("Stream")}};
        const QJsonObject page{{QStringLiteral("type"), QStringLiteral("display_window")},
                               {QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9/files/report.md")},
                               {QStringLiteral("title"), QStringLiteral("Report")}};

        // Without a stored thread, the event makes one; an embed opens the shared display window.
        model.handleQuickStreamEvent(quickEvent(embed));
        const QString thread = UserDefaults::standard().stringValue(CompactQuickViewModel::threadIDKey);
        QVERIFY(!QUuid::fromString(thread).isNull());
        QVERIFY(DisplayWindowController::shared().shownItem());
        QCOMPARE(DisplayWindowController::shared().shownItem()->title, QStringLiteral("Stream"));
        QVERIFY(!appState.pendingResultsDeliverable);

        // A deliverable waits for the main window, then goes to its handler once installed.
        model.handleQuickStreamEvent(quickEvent(page));
        QVERIFY(appState.pendingResultsDeliverable);
        QCOMPARE(appState.pendingResultsDeliverable->threadID, thread);
        QCOMPARE(appState.pendingResultsDeliverable->item.contentType, QStringLiteral("markdown"));
        QStringList handed;
        appState.commands()->onResultsDeliverable = [&](const DisplayWindowItem& item, const QString& threadID,
                                            const ResultsDeliverableContext&) { handed << item.title + u'@' + threadID; };
        model.handleQuickStreamEvent(quickEvent(page));
        QCOMPARE(handed, QStringList{QStringLiteral("Report@") + thread});
        QCOMPARE(DisplayWindowController::shared().shownItem()->title, QStringLiteral("Stream"));

        // An embed from a player that is not allowed is dropped.
        QJsonObject refused = embed;
        refused.insert(QStringLiteral("url"), QStringLiteral("https://example.com/embed"));
        refused.insert(QStringLiteral("title"), QStringLiteral("Elsewhere"));
        model.handleQuickStreamEvent(quickEvent(refused));
        QCOMPARE(DisplayWindowController::shared().shownItem()->title, QStringLiteral("Stream"));
        DisplayWindowController::shared().close();
    }
};

KAVO_TEST(TestQuickStreamEvents)
#include "TestQuickStreamEvents.moc"
