#include "chat/engine/ChatBackendRequests.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace std::chrono_literals;

class TestChatBackendRequests : public QObject
{
    Q_OBJECT
private slots:
    void catalogue_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("url");
        QTest::addColumn<qint64>("timeoutMs"); // -1: none
        namespace R = ChatBackendRequests;
        const QList<std::tuple<const char*, ChatBackendRequest, const char*, qint64>> rows{
            {"stream", R::stream("t 1+2"), "http://127.0.0.1:9000/chat/stream?thread_id=t%201%2B2", -1},
            {"health", R::health(), "http://127.0.0.1:9000/health", 30000},
            {"set_thread", R::setThread(), "http://127.0.0.1:9000/set_thread", 12000},
            {"message_action", R::messageAction(), "http://127.0.0.1:9000/message_action", 12000},
            {"trigger_stop", R::triggerStop(), "http://127.0.0.1:9000/trigger_stop", 12000},
            {"regenerate", R::regenerate(), "http://127.0.0.1:9000/regenerate", 12000},
            {"send", R::send(), "http://127.0.0.1:9000/send", 12000},
            {"message", R::message(), "http://127.0.0.1:9000/message", 120000},
            {"messages", R::messages("t-1"), "http://127.0.0.1:9000/chat/messages?thread_id=t-1", 30000},
            {"thread_state", R::threadState("t-1"), "http://127.0.0.1:9000/chat/thread_state?thread_id=t-1", 30000},
            {"context_usage", R::contextUsage("t-1"), "http://127.0.0.1:9000/chat/context_usage?thread_id=t-1", 30000},
            {"welcome", R::triggerAgentWelcome("c-7"), "http://127.0.0.1:9000/conversations/c-7/trigger_agent_welcome", 30000},
            {"welcome, hostile id", R::triggerAgentWelcome("../preferences"),
             "http://127.0.0.1:9000/conversations/_invalid_id_/trigger_agent_welcome", 30000},
            {"mlx status", R::mlxStatus(60s), "http://127.0.0.1:9000/preferences/mlx/status", 60000},
            {"preferences", R::preferences(), "http://127.0.0.1:9000/preferences", 60000},
            {"approve offer", R::councilApproveOffer(), "http://127.0.0.1:9000/council/approve_offer", 30000},
            {"dismiss offer", R::councilDismissOffer(), "http://127.0.0.1:9000/council/dismiss_offer", 30000},
            {"council stop", R::councilStop(), "http://127.0.0.1:9000/council/stop", 30000},
            {"digest", R::knowledgeDigest(), "http://127.0.0.1:9000/knowledge/digest", 30000},
            {"captures", R::captures(), "http://127.0.0.1:9000/captures", 30000},
        };
        m_rows.clear();
        for (const auto& [name, request, url, timeout] : rows) {
            QTest::newRow(name) << int(m_rows.size()) << request.method << QString(url) << timeout;
            m_rows.append(request);
        }
    }
    void catalogue()
    {
        QFETCH(int, which);
        QFETCH(QByteArray, method);
        QFETCH(QString, url);
        QFETCH(qint64, timeoutMs);
        const ChatBackendRequest& request = m_rows.at(which);
        const QString expectedMethod = url.contains("/chat/") || url.endsWith("/health") || url.contains("preferences")
            ? "GET" : "POST";
        QCOMPARE(QString(method), expectedMethod);
        const auto built = request.url(QUrl("http://127.0.0.1:9000"));
        QVERIFY(built);
        QCOMPARE(built->toString(QUrl::FullyEncoded), url);
        QCOMPARE(request.timeout ? qint64(request.timeout->count()) : -1, timeoutMs);
    }

    void noBaseURLNoRequest()
    {
        QVERIFY(!ChatBackendRequests::health().url(std::nullopt));
    }

    void streamAsksForEvents()
    {
        QCOMPARE(ChatBackendRequests::stream("t").accept, QByteArray("text/event-stream"));
    }

private:
    QList<ChatBackendRequest> m_rows;
};

KAVO_TEST(TestChatBackendRequests)
#include "TestChatBackendRequests.moc"
