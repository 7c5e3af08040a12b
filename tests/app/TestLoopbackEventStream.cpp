#include "app/BackendRequest.h"
#include "app/LoopbackEventStream.h"
#include "support/SilentStreamPeer.h"
#include "support/TestRegistry.h"

#include <QNetworkReply>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

// The stream every reader opens: a request that never gets its headers is given up, one whose
// headers came stays open however quiet it is.
class TestLoopbackEventStream : public QObject
{
    Q_OBJECT

private slots:
    void aStreamWithoutHeadersIsGivenUp_data()
    {
        QTest::addColumn<bool>("answersHeaders");
        QTest::newRow("no headers") << false;
        QTest::newRow("headers, then nothing") << true;
    }

    void aStreamWithoutHeadersIsGivenUp()
    {
        QFETCH(bool, answersHeaders);
        SilentStreamPeer peer(answersHeaders);
        const QUrl url = peer.url();
        LoopbackEventStream events(makeEventStreamRequest(url, QString(), url), {}, 300ms);
        QNetworkReply* reply = events.reply();
        bool woken = false;
        connect(&events.wake(), &QTimer::timeout, this, [&woken] { woken = true; });
        if (!answersHeaders) {
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
            QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
            QVERIFY(woken);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(), 10000);
        QTest::qWait(600);
        QVERIFY(!reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
    }
};

KAVO_TEST(TestLoopbackEventStream)
#include "TestLoopbackEventStream.moc"
