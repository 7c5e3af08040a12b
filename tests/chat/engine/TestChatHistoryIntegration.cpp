#include "app/AwaitTask.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatViewModel.h"
#include "support/LiveChat.h"
#include "support/LogCapture.h"
#include "support/RefusingPort.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

namespace {

class LiveModel : public ChatViewModel
{
public:
    LiveModel()
    {
        eventStream()->setStreamRetryDelay([](int) { return std::chrono::milliseconds(50); });
    }
    using ChatViewModel::setCurrentThreadID;
};

QNetworkReply* getForThread(QNetworkAccessManager& session, const StandinBackend& backend, const QString& path,
                            const QString& threadID)
{
    QUrl url = backend.baseUrl().resolved(QUrl(path));
    QUrlQuery query;
    query.addQueryItem("thread_id", threadID);
    url.setQuery(query);
    QNetworkRequest r(url);
    r.setRawHeader("X-Auth-Token", backend.token().toUtf8());
    return session.get(r);
}

int storedRows(const StandinBackend& backend, const QString& threadID)
{
    QNetworkAccessManager session;
    QNetworkReply* reply = getForThread(session, backend, "chat/messages", threadID);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
        return -1;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    reply->deleteLater();
    return document.isArray() ? int(document.array().size()) : -1;
}

// Sends a message and waits until the stored conversation holds the question and its reply.
bool storeTurn(const StandinBackend& backend, const QString& threadID, const QString& text)
{
    const int before = storedRows(backend, threadID);
    if (!LiveChat::postSend(backend, threadID, text))
        return false;
    return QTest::qWaitFor([&] { return storedRows(backend, threadID) >= before + 2; }, 15000);
}

bool hasText(const ChatViewModel& model, const QString& text)
{
    for (const ChatMessage& message : model.messages()) {
        if (message.text == text)
            return true;
    }
    return false;
}

bool isConnected(const ChatViewModel& model)
{
    return model.connectionState() == ConnectionState::connected();
}

} // namespace

class TestChatHistoryIntegration : public QObject
{
    Q_OBJECT
private slots:
    void connectLoadsHistoryStateAndStream()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QVERIFY(storeTurn(backend, "t1", "stored question"));
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());

        LiveModel model;
        // A turn the window still shows as running, which the backend has finished.
        model.setSendButtonState("stop");
        model.connect(&endpoint, "t1");
        QCOMPARE(model.currentThreadID(), QStringLiteral("t1"));
        QCOMPARE(model.connectionState(), ConnectionState::reconnecting(0));
        QVERIFY(QTest::qWaitFor([&] { return isConnected(model) && !model.isConnecting(); }, 15000));
        QVERIFY(model.eventStream()->isStreamRunning());
        QCOMPARE(model.messages().size(), 2);
        QCOMPARE(model.messages()[0].text, QStringLiteral("stored question"));
        QVERIFY(model.messages()[0].isUser());
        QCOMPARE(model.messages()[1].bubbleType, BubbleType::agent);
        QCOMPARE(model.sendButtonState(), QStringLiteral("send"));
        QVERIFY(!model.sendError());

        // The live stream delivers the next turn into the transcript.
        QVERIFY(LiveChat::postSend(backend, "t1", "live question"));
        QVERIFY(QTest::qWaitFor([&] { return hasText(model, "live question"); }, 15000));
        QVERIFY(QTest::qWaitFor([&] { return model.sendButtonState() == QLatin1String("send") && model.messages().size() >= 4; }, 15000));
        model.disconnect();
        QVERIFY(!model.eventStream()->isStreamRunning());
        QCOMPARE(model.messages().size(), 4); // the transcript stays on screen
    }

    void switchThreadLoadsTheOtherConversation()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QVERIFY(storeTurn(backend, "first", "in first"));
        QVERIFY(storeTurn(backend, "second", "in second"));
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());

        LiveModel model;
        model.connect(&endpoint, "first");
        QVERIFY(QTest::qWaitFor([&] { return isConnected(model) && !model.isConnecting(); }, 15000));
        QVERIFY(hasText(model, "in first"));

        model.setIsEditing(true);
        const quint64 replaceTick = model.editComposerReplaceTick();
        model.switchThread(&endpoint, "second");
        QVERIFY(model.isTransitioning());
        QVERIFY(!model.isEditing());
        QCOMPARE(model.editComposerReplaceTick(), replaceTick + 1);
        QVERIFY(hasText(model, "in first")); // replaced by the load, not cleared
        QVERIFY(QTest::qWaitFor([&] { return !model.isTransitioning(); }, 15000));
        QVERIFY(hasText(model, "in second"));
        QVERIFY(!hasText(model, "in first"));
        QVERIFY(QTest::qWaitFor([&] { return isConnected(model) && !model.isConnecting(); }, 15000));

        // The same thread while attached: nothing happens.
        model.switchThread(&endpoint, "second");
        QVERIFY(!model.isConnecting());

        // The first conversation's new turn does not reach this pane.
        QVERIFY(storeTurn(backend, "first", "elsewhere"));
        QTest::qWait(200);
        QVERIFY(!hasText(model, "elsewhere"));

        // After disconnect, the same thread reattaches.
        model.disconnect();
        model.switchThread(&endpoint, "second");
        QVERIFY(model.isConnecting());
        QVERIFY(QTest::qWaitFor([&] { return isConnected(model) && !model.isConnecting(); }, 15000));
    }

    // A switch whose load cannot reach the backend shows its failure, never the conversation
    // left as the one switched to.
    void aSwitchWhoseLoadFailsShowsNotTheConversationLeft()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QVERIFY(storeTurn(backend, "first", "in first"));
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        LiveModel model;
        model.connect(&endpoint, "first");
        QVERIFY(QTest::qWaitFor([&] { return isConnected(model) && !model.isConnecting(); }, 15000));
        QVERIFY(hasText(model, "in first"));

        RefusingPort refusing;
        StaticBackendEndpoint unreachable(QUrl(refusing.url()), backend.token());
        const LogCapture log(LogCapture::category("com.kavo.app.ChatViewModel"));
        model.switchThread(&unreachable, "second");
        QVERIFY(QTest::qWaitFor([&] { return !model.isTransitioning(); }, 15000));
        QVERIFY(log.lines().filter(QStringLiteral("loadHistory error")).size() == 1);
        QCOMPARE(model.sendError(), std::optional<QString>(QStringLiteral("Could not load conversation.")));
        QVERIFY(!hasText(model, "in first"));
        QCOMPARE(model.messages().size(), qsizetype(1));
        QCOMPARE(model.messages().first().bubbleType, BubbleType::error);
        QCOMPARE(model.messages().first().text, QStringLiteral("Could not load conversation - Click to retry"));
        model.disconnect();
    }

    void reconnectAfterBackendRestart()
    {
        auto first = std::make_unique<StandinBackend>();
        QVERIFY2(first->start(), qPrintable(first->standardError()));
        QVERIFY(storeTurn(*first, "t1", "before restart"));
        StaticBackendEndpoint endpoint(first->baseUrl(), first->token());

        LiveModel model;
        model.connect(&endpoint, "t1");
        QVERIFY(QTest::qWaitFor([&] { return isConnected(model) && !model.isConnecting(); }, 15000));

        first->stop();
        QVERIFY(QTest::qWaitFor([&] { return model.connectionState().kind() == ConnectionState::Kind::reconnecting; }, 10000));
        first.reset();

        // Same home, so the same stored conversation; a new port and token.
        StandinBackend second;
        QVERIFY2(second.start(), qPrintable(second.standardError()));
        endpoint.setReady(second.baseUrl(), second.token());
        model.reconnectStream(&endpoint, "t1");
        QCOMPARE(model.currentThreadID(), QStringLiteral("t1"));
        QVERIFY(QTest::qWaitFor([&] { return isConnected(model); }, 15000));

        QVERIFY(LiveChat::postSend(second, "t1", "after restart"));
        QVERIFY(QTest::qWaitFor([&] { return hasText(model, "after restart"); }, 15000));
        QVERIFY(hasText(model, "before restart"));
        model.disconnect();
    }

    void threadStateFollowsTheBackend()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        LiveModel model;
        model.connect(&endpoint, "t1");
        QVERIFY(QTest::qWaitFor([&] { return isConnected(model) && !model.isConnecting(); }, 15000));
        QVERIFY(model.threadActivity()->councilPendingOfferID().isEmpty());

        // The agent offers a council; the stream asks for a thread-state reload, which brings the offer.
        QVERIFY(LiveChat::postSend(backend, "t1", "/council should we ship on Friday?"));
        QVERIFY(QTest::qWaitFor([&] { return !model.threadActivity()->councilPendingOfferID().isEmpty(); }, 15000));
        QCOMPARE(model.threadActivity()->councilPendingOfferRationale(), QStringLiteral("Three seats can weigh this question before you decide."));
        QVERIFY(!model.threadActivity()->councilActive());

        // A pane that reattaches reads the same state again.
        model.threadActivity()->setCouncilPendingOfferID(QString());
        model.reconnectStream(&endpoint, "t1");
        QVERIFY(QTest::qWaitFor([&] { return !model.threadActivity()->councilPendingOfferID().isEmpty(); }, 15000));
        model.disconnect();
        QVERIFY(model.threadActivity()->councilPendingOfferID().isEmpty());
    }

    void errorRepliesAreNotData()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        LiveModel model;
        model.connect(&endpoint, "t1");
        QVERIFY(QTest::qWaitFor([&] { return isConnected(model) && !model.isConnecting(); }, 15000));
        model.disconnect();

        // A thread id the backend refuses: its error replies change neither transcript nor state.
        const QString refused = QStringLiteral("bad\u0001id");
        model.setCurrentThreadID(refused);
        model.setMessages({ChatMessage("kept", true, BubbleType::user)});
        model.threadActivity()->setCoordinatorMode(true);
        const std::optional<bool> done = awaitTask<bool>([&](CancelToken token) -> QCoro::Task<bool> {
            QCoro::Task<> history = model.reloadHistory(token, refused, true, false);
            co_await token.task(std::move(history));
            QCoro::Task<> state = model.refreshThreadState(token);
            co_await token.task(std::move(state));
            co_return true;
        });
        QVERIFY(done.value_or(false));
        QCOMPARE(model.sendError(), std::optional<QString>("invalid thread id"));
        QCOMPARE(model.messages().size(), 1);
        QCOMPARE(model.messages()[0].text, QStringLiteral("kept"));
        QVERIFY(model.threadActivity()->coordinatorMode());
    }
};

KAVO_TEST(TestChatHistoryIntegration)
#include "TestChatHistoryIntegration.moc"
