#include "dashboard/DefaultCalendarApplication.h"
#include "platform/PimStore.h"
#include "platform/PrivateTemp.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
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

    // The calendar store's event, looked up by the trimmed identifier and only with access:
    // its web link opens as it is; otherwise its identifier, times and location fill the file.
    void storeEventComesFirst_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("access");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("opened");
        QTest::newRow("web link") << "https://example.com/e/1" << true << " STORE-1 " << "https://example.com/e/1";
        QTest::newRow("no link") << "" << true << "STORE-1" << "UID:STORE-1";
        QTest::newRow("local scheme refused") << "file:///usr/bin/xterm" << true << "STORE-1" << "UID:STORE-1";
        QTest::newRow("no access") << "https://example.com/e/1" << false << "STORE-1" << "UID:STORE-1|record";
        QTest::newRow("unknown id") << "https://example.com/e/1" << true << "OTHER" << "UID:OTHER|record";
        QTest::newRow("blank id") << "https://example.com/e/1" << true << "  " << "UID:  |record";
    }
    void storeEventComesFirst()
    {
        QFETCH(QString, link);
        QFETCH(bool, access);
        QFETCH(QString, identifier);
        QFETCH(QString, opened);
        const QString folder = PimStore::rootPath() + QStringLiteral("/calendars");
        QDir().mkpath(folder);
        QFile calendar(folder + QStringLiteral("/Work.ics"));
        QVERIFY(calendar.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nX-WR-CALNAME:Work\r\n"
                          "BEGIN:VEVENT\r\nUID:STORE-1\r\nSUMMARY:Review\r\nDTSTART:20260301T140000Z\r\n"
                          "DTEND:20260301T150000Z\r\nLOCATION:Room 9\r\n";
        if (!link.isEmpty())
            text += "URL:" + link.toUtf8() + "\r\n";
        text += "END:VEVENT\r\nEND:VCALENDAR\r\n";
        calendar.write(text);
        calendar.close();
        PimStore::setCalendarAuthorization(access ? PimAuthorizationStatus::FullAccess : PimAuthorizationStatus::NotDetermined);
        const auto restore = qScopeGuard([&calendar] {
            PimStore::setCalendarAuthorization(PimAuthorizationStatus::NotDetermined);
            calendar.remove();
        });

        DashboardCalendarEvent event = calendarTestEvent(QStringLiteral("Review"));
        event.eventIdentifier = identifier;
        QUrl url;
        DefaultCalendarApplication::setOpenHandlerForTesting([&url](const QUrl& target) { url = target; });
        DefaultCalendarApplication::openEvent(event);
        DefaultCalendarApplication::setOpenHandlerForTesting({});
        if (!opened.startsWith(QStringLiteral("UID:"))) {
            QCOMPARE(url, QUrl(opened));
            return;
        }
        QVERIFY(url.isLocalFile());
        QFile file(url.toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        file.close();
        QFile::remove(url.toLocalFile());
        const QStringList expected = opened.split(u'|');
        QVERIFY2(written.contains(expected.first() + QStringLiteral("\r\n")), qPrintable(written));
        if (expected.size() > 1) {
            // The record's own fields: its start and no location.
            QVERIFY(written.contains(QStringLiteral("LOCATION:\r\n")));
        } else {
            QVERIFY(written.contains(QStringLiteral("LOCATION:Room 9\r\n")));
            const QString start = QDateTime(QDate(2026, 3, 1), QTime(14, 0), Qt::UTC).toLocalTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
            QVERIFY(written.contains(QStringLiteral("DTSTART:") + start));
        }
    }
};

KAVO_TEST(TestDefaultCalendarApplication)
#include "TestDefaultCalendarApplication.moc"
