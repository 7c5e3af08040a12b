#include "app/AwaitTask.h"
#include "app/BackendRequest.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatViewModel.h"
#include "knowledge/EmbeddedChatView.h"
#include "results/ResultsChatPane.h"
#include "results/ResultsSession.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <memory>

// The Results workspace's chat pane against the real stand-in.
class TestResultsChatPane : public QObject
{
    Q_OBJECT
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    QString askingThread()
    {
        const std::optional<BackendReply> reply = awaitTask<BackendReply>([&](CancelToken token) {
            return requestBackendData(token, m_endpoint.get(), sharedLoopbackSession(), QStringLiteral("results/conversation"),
                                      "POST", {}, QJsonObject(), std::chrono::seconds(10));
        });
        if (!reply || !reply->isSuccess())
            return {};
        return QJsonDocument::fromJson(reply->data.value_or(QByteArray())).object().value(QStringLiteral("thread_id")).toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
    }

    void withNothingOpenItShowsNoUnrelatedConversation()
    {
        ResultsSession session;
        session.bindThread(QStringLiteral("tab-conversation"), m_endpoint.get());
        ChatViewModel chat;
        ResultsChatPane pane(&session, &chat, m_endpoint.get());
        const QString allResults = askingThread();
        QVERIFY(!allResults.isEmpty());
        // The tab's conversation is no result's; the pane asks about all results on its own thread.
        QTRY_COMPARE_WITH_TIMEOUT(chat.currentThreadID(), allResults, 15000);
        QCOMPARE(pane.boundKey(), std::optional<QString>("all-results"));
        QCOMPARE(pane.chipLabel()->text(), QStringLiteral("this result"));
        QVERIFY(pane.chatView()->focusDictionaries().results->isEmpty());
    }
};

KAVO_TEST(TestResultsChatPane)
#include "TestResultsChatPane.moc"
