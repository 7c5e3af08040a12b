#include "platform/AppClock.h"
#include "platform/OwnedTask.h"
#include "platform/QuietSignalWait.h"
#include "support/TestRegistry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QtConcurrent>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Loopback HTTP peer: answers "ok" after `delayMs`, or never when delayMs < 0.
class SlowServer : public QObject
{
public:
    explicit SlowServer(int delayMs)
        : m_delayMs(delayMs)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++accepted;
                socket->setParent(this);
                connect(socket, &QTcpSocket::disconnected, this, [this] { ++closedByClient; });
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    if (socket->readAll().contains("\r\n\r\n"))
                        ++requested;
                });
                if (m_delayMs >= 0) {
                    QTimer::singleShot(m_delayMs, socket, [socket] {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    });
                }
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(m_server.serverPort())); }

    int accepted = 0;
    int requested = 0; // requests whose head has arrived
    int closedByClient = 0;

private:
    QTcpServer m_server;
    int m_delayMs;
};

// An address on loopback that nothing listens on: a request there is refused.
QUrl refusedLoopbackURL()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return {};
    return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort()));
}

// Counts live coroutine frames: one lives in each frame of the body.
struct FrameProbe
{
    explicit FrameProbe(std::shared_ptr<int> count) : m_count(std::move(count)) { ++*m_count; }
    ~FrameProbe() { --*m_count; }
    std::shared_ptr<int> m_count;
};

// An owner as feature code writes one: state, its own network manager, a task field.
class Owner : public QObject
{
public:
    explicit Owner(std::shared_ptr<int> frames) : m_frames(std::move(frames)) {}

    void fetch(const QUrl& url)
    {
        m_task.start([this, url](CancelToken token) -> QCoro::Task<> {
            FrameProbe probe(m_frames);
            ScopedReply reply(m_network.get(QNetworkRequest(url)));
            QNetworkReply* finished = co_await token.reply(reply.get());
            results << QString::fromLatin1(finished->readAll());
        });
    }

    void waitThenMark(std::chrono::milliseconds duration)
    {
        m_task.start([this, duration](CancelToken token) -> QCoro::Task<> {
            FrameProbe probe(m_frames);
            co_await token.sleep(duration);
            results << QStringLiteral("slept");
        });
    }

    bool isRunning() const { return m_task.isRunning(); }
    void cancel() { m_task.cancel(); }

    QStringList results;

private:
    std::shared_ptr<int> m_frames;
    QNetworkAccessManager m_network;
    OwnedTask m_task; // last member: cancelled before the network manager goes
};

QCoro::Task<int> childStep(CancelToken token, std::shared_ptr<int> frames, bool* childContinued)
{
    FrameProbe probe(frames);
    co_await token.sleep(5s);
    *childContinued = true;
    co_return 1;
}

} // namespace

class TestOwnedTask : public QObject
{
    Q_OBJECT
private slots:
    void completesNormally()
    {
        SlowServer server(10);
        auto frames = std::make_shared<int>(0);
        Owner owner(frames);
        owner.fetch(server.url());
        QVERIFY(owner.isRunning());
        QTRY_COMPARE(owner.results, QStringList{"ok"});
        QTRY_COMPARE(*frames, 0);
        QVERIFY(!owner.isRunning());
    }

    void ownerDestroyedMidRequest()
    {
        SlowServer server(-1);
        auto frames = std::make_shared<int>(0);
        auto* owner = new Owner(frames);
        owner->fetch(server.url());
        QTRY_COMPARE(server.accepted, 1);
        QCOMPARE(*frames, 1);
        delete owner; // the body must never touch it again
        QTRY_COMPARE(*frames, 0);
        QTRY_COMPARE(server.closedByClient, 1); // the pending request was aborted
    }

    // A cancelled wait on a request the peer never answers still ends that request.
    void cancelledWaitEndsItsRequest()
    {
        SlowServer server(-1);
        auto frames = std::make_shared<int>(0);
        Owner owner(frames);
        owner.fetch(server.url());
        QTRY_COMPARE(server.accepted, 1);
        owner.cancel();
        QTRY_COMPARE(*frames, 0);
        QTRY_COMPARE(server.closedByClient, 1);
        QVERIFY(owner.results.isEmpty());
    }

    // A caller that gives up as its reply reports a failure: the reply still ends once, with
    // no second error from Qt (a Qt warning).
    void cancelledAsItsReplyFails()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("must only be called once")));
        const QUrl refused = refusedLoopbackURL();
        QVERIFY(refused.isValid());
        auto frames = std::make_shared<int>(0);
        QNetworkAccessManager network;
        OwnedTask task;
        QPointer<QNetworkReply> held;
        bool failed = false;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            FrameProbe probe(frames);
            ScopedReply reply(network.get(QNetworkRequest(refused)));
            held = reply.get();
            QObject::connect(reply.get(), &QNetworkReply::errorOccurred, reply.get(), [&failed, &task] {
                failed = true;
                task.cancel();
            });
            co_await token.reply(reply.get());
        });
        QTRY_VERIFY(failed);
        QTRY_COMPARE(*frames, 0);
        QTRY_VERIFY(held.isNull());
        QVERIFY(!task.isRunning());
    }

    // A stream closed as its reply fails, as it ends, or while its peer has not answered: the
    // reply ends once, with no second error from Qt (a Qt warning), and goes away.
    void closedStreamEndsItsReplyOnce_data()
    {
        QTest::addColumn<bool>("peerListens");
        QTest::addColumn<QString>("closedOn");
        QTest::newRow("refused, closed as it fails") << false << QStringLiteral("failure");
        QTest::newRow("refused, closed as it ends") << false << QStringLiteral("end");
        QTest::newRow("unanswered, closed while it waits") << true << QStringLiteral("wait");
    }

    void closedStreamEndsItsReplyOnce()
    {
        QFETCH(bool, peerListens);
        QFETCH(QString, closedOn);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("must only be called once")));
        SlowServer server(-1);
        const QUrl url = peerListens ? server.url() : refusedLoopbackURL();
        QVERIFY(url.isValid());
        QNetworkAccessManager network;
        QTimer wake;
        ScopedStreamReply stream;
        stream.open(network.get(QNetworkRequest(url)), wake);
        QPointer<QNetworkReply> held = stream.reply;
        bool closed = false;
        const auto closeNow = [&stream, &closed] {
            closed = true;
            stream.close();
        };
        if (closedOn == QLatin1String("failure"))
            QObject::connect(held, &QNetworkReply::errorOccurred, held, closeNow);
        else if (closedOn == QLatin1String("end"))
            QObject::connect(held, &QNetworkReply::finished, held, closeNow);
        if (closedOn == QLatin1String("wait")) {
            QTRY_COMPARE(server.requested, 1);
            closeNow();
            QTRY_COMPARE(server.closedByClient, 1);
        }
        QTRY_VERIFY(closed);
        QVERIFY(!stream.reply);
        QTRY_VERIFY(held.isNull());
    }

    void ownerDestroyedDuringSleepEndsPromptly()
    {
        auto frames = std::make_shared<int>(0);
        auto* owner = new Owner(frames);
        owner->waitThenMark(60s);
        delete owner;
        // Long before the minute's sleep would have ended.
        QTRY_COMPARE(*frames, 0);
    }

    void cancelThenRestart()
    {
        SlowServer server(20);
        auto frames = std::make_shared<int>(0);
        Owner owner(frames);
        owner.waitThenMark(60s);
        owner.cancel();
        QVERIFY(!owner.isRunning());
        owner.fetch(server.url());
        QTRY_COMPARE(owner.results, QStringList{"ok"});
        QTRY_COMPARE(*frames, 0);
        QCOMPARE(owner.results, QStringList{"ok"}); // the cancelled sleep never marked
    }

    void manyOverlappingStartsOnlyLastCompletes()
    {
        SlowServer server(30);
        auto frames = std::make_shared<int>(0);
        Owner owner(frames);
        for (int i = 0; i < 200; ++i)
            owner.fetch(server.url());
        QTRY_COMPARE(owner.results.size(), 1);
        QTRY_COMPARE(*frames, 0);
        QTest::qWait(100);
        QCOMPARE(owner.results, QStringList{"ok"});
    }

    void cancellationReachesNestedChild()
    {
        auto frames = std::make_shared<int>(0);
        bool childContinued = false;
        bool parentContinued = false;
        OwnedTask task;
        task.start([&, frames](CancelToken token) -> QCoro::Task<> {
            FrameProbe probe(frames);
            co_await token.task(childStep(token, frames, &childContinued));
            parentContinued = true;
        });
        QCOMPARE(*frames, 2);
        task.cancel();
        QTRY_COMPARE(*frames, 0);
        QVERIFY(!childContinued);
        QVERIFY(!parentContinued);
    }

    void awaitsFuturesSignalsAndSleeps()
    {
        ManualClock clock;
        OwnedTask task;
        int computed = 0;
        bool signalled = false;
        bool slept = false;
        bool sleptOnTheApplicationsClock = false;
        QTimer trigger;
        trigger.setSingleShot(true);
        task.start([&](CancelToken token) -> QCoro::Task<> {
            QFuture<int> answer = QtConcurrent::run([] { return 6 * 7; });
            computed = co_await token.future(answer);
            trigger.start(5);
            co_await token.signal(&trigger, &QTimer::timeout);
            signalled = true;
            co_await token.sleep(50ms, clock);
            slept = true;
            co_await token.sleep(5ms);
            sleptOnTheApplicationsClock = true;
        });
        QTRY_COMPARE_WITH_TIMEOUT(clock.msUntilNext(), std::optional<qint64>(50), 10000);
        QCOMPARE(computed, 42);
        QVERIFY(signalled);
        clock.advance(49);
        QCOMPARE(clock.msUntilNext(), std::optional<qint64>(1));
        QVERIFY(!slept);
        clock.advance(1);
        QTRY_VERIFY_WITH_TIMEOUT(!task.isRunning(), 10000);
        QVERIFY(slept);
        QVERIFY(sleptOnTheApplicationsClock);
    }

    void cancelledSleepLeavesNothingOnTheClock()
    {
        ManualClock clock;
        OwnedTask task;
        bool continued = false;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            co_await token.sleep(1000ms, clock);
            continued = true;
        });
        QCOMPARE(clock.msUntilNext(), std::optional<qint64>(1000));
        task.cancel();
        QCOMPARE(clock.msUntilNext(), std::nullopt);
        clock.advance(1000);
        QTRY_VERIFY_WITH_TIMEOUT(!task.isRunning(), 10000);
        QVERIFY(!continued);
    }

    void sleepEndingOnCancelContinuesWithoutThrowing_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("slept its time") << false;
        QTest::newRow("cancelled") << true;
    }

    void sleepEndingOnCancelContinuesWithoutThrowing()
    {
        QFETCH(bool, cancelled);
        ManualClock clock;
        OwnedTask task;
        std::optional<bool> continuedCancelled;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            co_await token.sleepEndingOnCancel(1000ms, clock);
            continuedCancelled = token.isCancelled();
        });
        QCOMPARE(clock.msUntilNext(), std::optional<qint64>(1000));
        if (cancelled) {
            task.cancel();
            QCOMPARE(clock.msUntilNext(), std::nullopt);
        } else {
            clock.advance(999);
            QVERIFY(!continuedCancelled);
            clock.advance(1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(continuedCancelled.has_value(), 10000);
        QCOMPARE(*continuedCancelled, cancelled);
        QVERIFY(!task.isRunning());
    }

    void cancelledFutureResultIsDropped()
    {
        OwnedTask task;
        bool continued = false;
        QSemaphore release;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            QFuture<int> blocked = QtConcurrent::run([&release] {
                release.acquire();
                return 1;
            });
            co_await token.future(blocked);
            continued = true;
        });
        task.cancel();
        release.release();
        QTest::qWait(50);
        QVERIFY(!continued);
    }

    // A quiet wait tells a signal from a cancel by its result, and the body goes on either way,
    // where a token's own signal await would throw on the cancel.
    void quietSignalWaitTellsSignalFromCancel_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("signal") << false;
        QTest::newRow("cancel") << true;
    }

    void quietSignalWaitTellsSignalFromCancel()
    {
        QFETCH(bool, cancel);
        auto frames = std::make_shared<int>(0);
        std::optional<bool> woken;
        QTimer trigger;
        trigger.setSingleShot(true);
        OwnedTask task;
        task.start([&, frames](CancelToken token) -> QCoro::Task<> {
            FrameProbe probe(frames);
            woken = co_await QuietSignalWait(token, &trigger, &QTimer::timeout);
        });
        QCOMPARE(*frames, 1);
        if (cancel)
            task.cancel();
        else
            trigger.start(0);
        QTRY_COMPARE_WITH_TIMEOUT(*frames, 0, 10000);
        QCOMPARE(woken, std::optional<bool>(!cancel));
        QVERIFY(!task.isRunning());
        // Once ended, the wait is no longer connected to the sender.
        trigger.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(!trigger.isActive(), 10000);
        QCOMPARE(woken, std::optional<bool>(!cancel));
    }

    void errorsInBodyEndTheTaskQuietly()
    {
        OwnedTask task;
        task.start([](CancelToken token) -> QCoro::Task<> {
            co_await token.sleep(1ms);
            throw std::runtime_error("boom");
        });
        QTRY_VERIFY(!task.isRunning());
    }
};

KAVO_TEST(TestOwnedTask)
#include "TestOwnedTask.moc"
