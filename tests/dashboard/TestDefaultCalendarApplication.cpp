#include "dashboard/DefaultCalendarApplication.h"
#include "platform/PrivateTemp.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

DashboardCalendarEvent calendarTestEvent(const QString& title)
{
    DashboardCalendarEvent event;
    event.id = QStringLiteral("e1");
    event.title = title;
    event.start = QStringLiteral("2026-01-05T09:05:00Z");
    return event;
}

} // namespace

// The one-event calendar file handed to the desktop's calendar application.
class TestDefaultCalendarApplication : public QObject
{
    Q_OBJECT
private slots:
    void hostileTextsStayInsideTheirProperty_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("comma and semicolon") << QStringLiteral("Lunch, then; talk") << QStringLiteral("Lunch\\, then\\; talk");
        QTest::newRow("injected property") << QStringLiteral("x\r\nATTACH:http://evil\nEND:VEVENT")
                                           << QStringLiteral("x\\nATTACH:http://evil\\nEND:VEVENT");
        QTest::newRow("bare carriage return") << QStringLiteral("a\rb") << QStringLiteral("a\\nb");
        QTest::newRow("controls dropped") << QStringLiteral("a\tb\x01" "c\x7f") << QStringLiteral("abc");
        QTest::newRow("backslash") << QStringLiteral("C:\\dir") << QStringLiteral("C:\\\\dir");
    }

    void hostileTextsStayInsideTheirProperty()
    {
        QFETCH(QString, title);
        QFETCH(QString, escaped);
        QCOMPARE(DefaultCalendarApplication::escapedText(title), escaped);
        const std::optional<QString> text = DefaultCalendarApplication::eventFileText(calendarTestEvent(title));
        QVERIFY(text);
        const QStringList lines = text->split(QStringLiteral("\r\n"));
        // Nothing but our own lines begins a property: every line is one of ours or a fold.
        QCOMPARE(text->count(QStringLiteral("END:VEVENT")), title.contains(QStringLiteral("END:VEVENT")) ? 2 : 1);
        for (const QString& line : lines) {
            QVERIFY(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
            QVERIFY2(!line.startsWith(QStringLiteral("ATTACH")), qPrintable(line));
        }
    }

    void linesUseCrlfAndFoldAt75Octets()
    {
        DashboardCalendarEvent event = calendarTestEvent(QString(200, QChar(0x00e9)));
        event.location = QStringLiteral("Room 1");
        const std::optional<QString> text = DefaultCalendarApplication::eventFileText(event);
        QVERIFY(text);
        QVERIFY(text->endsWith(QStringLiteral("END:VCALENDAR\r\n")));
        const QStringList lines = text->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (const QString& line : lines)
            QVERIFY2(line.toUtf8().size() <= 75, qPrintable(line));
        QVERIFY(lines.contains(QStringLiteral("LOCATION:Room 1")));
        QVERIFY(text->contains(QStringLiteral("DTEND:")));
        // An event without a start has no file.
        event.start.reset();
        QVERIFY(!DefaultCalendarApplication::eventFileText(event));
    }

    void openEventWritesAPrivateFileAndOpensIt()
    {
        QUrl opened;
        DefaultCalendarApplication::setOpenHandlerForTesting([&opened](const QUrl& url) { opened = url; });
        DefaultCalendarApplication::openEvent(calendarTestEvent(QStringLiteral("Standup")));
        DefaultCalendarApplication::setOpenHandlerForTesting({});
        QVERIFY(opened.isLocalFile());
        const QString path = opened.toLocalFile();
        QVERIFY(path.endsWith(QStringLiteral(".ics")));
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("kavo-dashboard-event-")));
        QVERIFY(PrivateTemp::isInside(path));
        QCOMPARE(fileMode(path), 0600);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("SUMMARY:Standup\r\n"));
        QFile::remove(path);
    }
};

KAVO_TEST(TestDefaultCalendarApplication)
#include "TestDefaultCalendarApplication.moc"
