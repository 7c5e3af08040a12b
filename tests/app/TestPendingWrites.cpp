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

    // A writer that says when it is done ends the wait then: a flush on a clock that never moves
    // ends with it, where a writer looked at again every few milliseconds would keep it waiting.
    void aWriterThatSaysItIsDoneEndsTheWait()
    {
        auto owner = std::make_unique<QObject>();
        bool writing = true;
        PendingWrites::Writer writer;
        writer.flush = [&writing] {
            QTimer::singleShot(0, [&writing] {
                writing = false;
                PendingWrites::shared().writerDone();
            });
        };
        writer.isPending = [&writing] { return writing; };
        writer.saysWhenDone = true;
        PendingWrites::shared().add(owner.get(), std::move(writer));
        ManualClock still;
        const std::optional<bool> ended = awaitTask<bool>(
            [&still](CancelToken token) { return PendingWrites::shared().flushAll(token, std::chrono::seconds(30), still); }, 10000);
        QCOMPARE(ended, std::optional<bool>(true));
        QVERIFY(!writing);
    }

    // An owner that registers again replaces its writer, flushed once, and is named last.
    void anOwnerRegisteringAgainIsNamedLast()
    {
        auto first = std::make_unique<QObject>();
        auto second = std::make_unique<QObject>();
        int flushed = 0;
        const auto failing = [&flushed](const QString& thing) {
            return PendingWrites::Writer{[&flushed] { ++flushed; }, [] { return false; }, [] { return true; },
                                         [thing] { return QStringList{thing}; }};
        };
        PendingWrites::shared().add(first.get(), failing(QStringLiteral("the note “Seeds”")));
        PendingWrites::shared().add(second.get(), failing(QStringLiteral("your message in the chat")));
        PendingWrites::shared().add(first.get(), failing(QStringLiteral("the note “Beans”")));
        QCOMPARE(PendingWrites::shared().wouldLose(),
                 (QStringList{QStringLiteral("your message in the chat"), QStringLiteral("the note “Beans”")}));
        PendingWrites::shared().retryFailed();
        QCOMPARE(flushed, 2);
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
