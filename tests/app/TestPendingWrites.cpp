#include "app/AwaitTask.h"
#include "app/PendingWrites.h"
#include "platform/AppClock.h"
#include "support/TestRegistry.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <memory>

// The one home of the writes a quit waits for: each writer is flushed once, the wait ends when
// they are done, and it is bounded by its limit; a writer whose owner is gone is left out.
class TestPendingWrites : public QObject
{
    Q_OBJECT
private slots:
    void flushWaitsForTheWritersWithinItsLimit_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("allWritten");
        QTest::addColumn<int>("flushes");
        QTest::addColumn<int>("limitMs");
        QTest::newRow("ends after its flush") << "ends" << true << 1 << 30000;
        QTest::newRow("never ends") << "stuck" << false << 1 << 200;
        QTest::newRow("owner gone") << "gone" << true << 0 << 30000;
        QTest::newRow("nothing waiting") << "idle" << true << 1 << 30000;
    }
    void flushWaitsForTheWritersWithinItsLimit()
    {
        QFETCH(QString, writer);
        QFETCH(bool, allWritten);
        QFETCH(int, flushes);
        QFETCH(int, limitMs);
        auto owner = std::make_unique<QObject>();
        int flushed = 0;
        bool writing = writer != QLatin1String("idle");
        PendingWrites::shared().add(owner.get(), {[&] {
                                                      ++flushed;
                                                      // The write ends a little later, from the event loop.
                                                      if (writer == QLatin1String("ends"))
                                                          QTimer::singleShot(0, [&writing] { writing = false; });
                                                  },
                                                  [&writing] { return writing; }});
        if (writer == QLatin1String("gone"))
            owner.reset();
        QCOMPARE(PendingWrites::shared().isPending(), writer == QLatin1String("ends") || writer == QLatin1String("stuck"));
        const std::optional<bool> ended = awaitTask<bool>([limitMs](CancelToken token) {
            return PendingWrites::shared().flushAll(token, std::chrono::milliseconds(limitMs), AppClock::system());
        });
        QCOMPARE(ended, std::optional<bool>(allWritten));
        QCOMPARE(flushed, flushes);
        owner.reset();
        QVERIFY(!PendingWrites::shared().isPending());
    }

    // A writer whose write failed is not waited for: the flush ends at once, not at its limit,
    // and says what a quit would lose; one still writing at the limit is named too.
    void whatAQuitWouldLoseIsNamed_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("limitMs");
        QTest::newRow("its write failed") << true << 600000;
        QTest::newRow("still writing at the limit") << false << 100;
    }
    void whatAQuitWouldLoseIsNamed()
    {
        QFETCH(bool, failed);
        QFETCH(int, limitMs);
        auto owner = std::make_unique<QObject>();
        auto saved = std::make_unique<QObject>();
        int flushed = 0;
        PendingWrites::shared().add(owner.get(), {[&flushed] { ++flushed; }, [] { return true; }, [failed] { return failed; },
                                                  [] { return QStringList{QStringLiteral("the note “Seeds”")}; }});
        PendingWrites::shared().add(saved.get(), {nullptr, [] { return false; }, [] { return false; },
                                                  [] { return QStringList{QStringLiteral("the written note")}; }});
        QCOMPARE(PendingWrites::shared().isPending(), !failed);
        const std::optional<bool> ended = awaitTask<bool>([limitMs](CancelToken token) {
            return PendingWrites::shared().flushAll(token, std::chrono::milliseconds(limitMs), AppClock::system());
        });
        QCOMPARE(ended, std::optional<bool>(false));
        QCOMPARE(flushed, 1);
        QCOMPARE(PendingWrites::shared().wouldLose(), QStringList{QStringLiteral("the note “Seeds”")});
        owner.reset();
        QVERIFY(PendingWrites::shared().wouldLose().isEmpty());
    }

    // A field that hands its text on when it is left is left by the flush.
    void flushLeavesTheFieldBeingTypedIn()
    {
        QLineEdit field;
        field.show();
        field.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&field));
        field.setFocus();
        QTRY_VERIFY(field.hasFocus());
        QString handedOn;
        connect(&field, &QLineEdit::editingFinished, &field, [&] { handedOn = field.text(); });
        QTest::keyClicks(&field, QStringLiteral("typed"));
        const std::optional<bool> ended = awaitTask<bool>([](CancelToken token) {
            return PendingWrites::shared().flushAll(token, std::chrono::seconds(30), AppClock::system());
        });
        QCOMPARE(ended, std::optional<bool>(true));
        QCOMPARE(handedOn, QStringLiteral("typed"));
        QVERIFY(!field.hasFocus());
    }
};

KAVO_TEST(TestPendingWrites)
#include "TestPendingWrites.moc"
