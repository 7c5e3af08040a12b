#include "support/TestRegistry.h"
#include "window/SidebarStreamLine.h"

#include <QTest>

// How the main window reads each line of its event stream.
class TestSidebarStreamLine : public QObject
{
    Q_OBJECT
private slots:
    void classifiesLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("preview");
        using Kind = SidebarStreamLine::Kind;
        QTest::newRow("list changed") << "data: {\"type\":\"conversations_changed\",\"thread_id\":\"__sidebar__\"}"
                                      << int(Kind::event) << "conversations_changed" << "";
        QTest::newRow("padded") << " \t data: {\"type\":\"display_window\"} \t" << int(Kind::event) << "display_window"
                                << "";
        QTest::newRow("unknown type is still an event") << "data: {\"type\":\"chunk\"}" << int(Kind::event) << "chunk"
                                                        << "";
        QTest::newRow("no space after colon") << "data:{\"type\":\"conversations_changed\"}" << int(Kind::ignored) << ""
                                              << "data:{\"type\":\"conversations_changed\"}";
        QTest::newRow("numeric type") << "data: {\"type\":3}" << int(Kind::unparseable) << "" << "{\"type\":3}";
        QTest::newRow("array") << "data: [1,2]" << int(Kind::unparseable) << "" << "[1,2]";
        QTest::newRow("not JSON") << "data: hello" << int(Kind::unparseable) << "" << "hello";
        QTest::newRow("empty payload") << "data: " << int(Kind::keepAlive) << "" << "";
        QTest::newRow("comment") << ": keep-alive" << int(Kind::keepAlive) << "" << "";
        QTest::newRow("blank") << "   " << int(Kind::keepAlive) << "" << "";
        QTest::newRow("event name") << "event: message" << int(Kind::ignored) << "" << "event: message";
        QTest::newRow("long line is cut") << QString(200, QLatin1Char('x')) << int(Kind::ignored) << ""
                                          << QString(120, QLatin1Char('x'));
    }

    void classifiesLines()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QFETCH(QString, type);
        QFETCH(QString, preview);
        const SidebarStreamLine parsed = SidebarStreamLine::classify(line);
        QCOMPARE(int(parsed.kind), kind);
        QCOMPARE(parsed.type, type);
        QCOMPARE(parsed.logPreview, preview);
    }
};

KAVO_TEST(TestSidebarStreamLine)
#include "TestSidebarStreamLine.moc"
