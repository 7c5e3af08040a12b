#include "app/BackendEndpointCalls.h"
#include "support/TestRegistry.h"
#include "window/SidebarEventStream.h"

#include <QSignalSpy>
#include <QTest>

// What the window's event stream does with its lines, and its reconnect pauses.
class TestSidebarEventStream : public QObject
{
    Q_OBJECT
private slots:
    void reconnectPauses_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("seconds");
        QTest::newRow("first") << 1 << 2;
        QTest::newRow("second") << 2 << 4;
        QTest::newRow("fourth") << 4 << 16;
        QTest::newRow("fifth is capped") << 5 << 30;
        QTest::newRow("later stay capped") << 12 << 30;
    }

    void reconnectPauses()
    {
        QFETCH(int, attempt);
        QFETCH(int, seconds);
        QCOMPARE(SidebarEventStream::reconnectPause(attempt), std::chrono::milliseconds(seconds * 1000));
        SidebarEventStream::setSecondForTesting(std::chrono::milliseconds(10));
        QCOMPARE(SidebarEventStream::reconnectPause(attempt), std::chrono::milliseconds(seconds * 10));
        SidebarEventStream::setSecondForTesting(std::chrono::milliseconds(1000));
    }

    void eventsAndDebouncedReloads()
    {
        bool held = false;
        SidebarEventStream stream(nullptr, [&held] { return held; });
        QSignalSpy events(&stream, &SidebarEventStream::eventReceived);
        QSignalSpy reloads(&stream, &SidebarEventStream::reloadRequested);
        for (int i = 0; i < 5; ++i)
            stream.handleLine(QStringLiteral("data: {\"type\":\"conversations_changed\"}"));
        stream.handleLine(QStringLiteral(": keep-alive"));
        stream.handleLine(QStringLiteral("data: {\"type\":\"chunk\"}")); // not the window's
        stream.handleLine(QStringLiteral("data: {\"type\":\"display_window\",\"thread_id\":\"t-1\"}"));
        stream.handleLine(QStringLiteral("data: {\"type\":\"results_project_renamed\"}"));
        QCOMPARE(events.size(), 7);
        QCOMPARE(events.at(5).at(0).toString(), QStringLiteral("display_window"));
        QCOMPARE(events.at(5).at(1).toJsonObject().value("thread_id").toString(), QStringLiteral("t-1"));
        QCOMPARE(events.at(6).at(0).toString(), QStringLiteral("results_project_renamed"));
        QVERIFY(reloads.isEmpty()); // debounced
        QTRY_COMPARE(reloads.size(), 1);
        QTest::qWait(int(SidebarEventStream::reloadDebounce.count()) + 100);
        QCOMPARE(reloads.size(), 1);

        // While reloads are held, a list change is still an event but asks for no reload; one
        // held back when its pause ends is dropped too.
        held = true;
        stream.handleLine(QStringLiteral("data: {\"type\":\"conversations_changed\"}"));
        QCOMPARE(events.size(), 8);
        held = false;
        stream.handleLine(QStringLiteral("data: {\"type\":\"conversations_changed\"}"));
        held = true;
        QTest::qWait(int(SidebarEventStream::reloadDebounce.count()) + 100);
        QCOMPARE(reloads.size(), 1);
    }

    void withoutABackendNothingStarts()
    {
        SidebarEventStream stream(nullptr, {});
        stream.start();
        stream.stop();
        QSignalSpy events(&stream, &SidebarEventStream::eventReceived);
        QTest::qWait(50);
        QVERIFY(events.isEmpty());
    }
};

KAVO_TEST(TestSidebarEventStream)
#include "TestSidebarEventStream.moc"
