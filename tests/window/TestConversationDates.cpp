#include "support/TestRegistry.h"
#include "window/ConversationDates.h"

#include <QDateTime>
#include <QLocale>
#include <QTest>
#include <QTimeZone>

namespace {
// The user's zone in these tests: two hours ahead of UTC, no daylight saving.
QTimeZone datesTestZone()
{
    return QTimeZone(2 * 3600);
}

QLocale datesTestLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QDateTime datesTestLocal(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), datesTestZone());
}
} // namespace

class TestConversationDates : public QObject
{
    Q_OBJECT
private slots:
    // Creation-time text → the instant (as UTC ISO with milliseconds), or "" for no date.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc");
        QTest::newRow("fraction and Z") << "2025-03-04T10:20:30.123Z" << "2025-03-04T10:20:30.123Z";
        QTest::newRow("offset, no fraction") << "2025-03-04T10:20:30+01:00" << "2025-03-04T09:20:30.000Z";
        QTest::newRow("fraction and offset") << "2025-03-04T10:20:30.5-02:30" << "2025-03-04T12:50:30.500Z";
        QTest::newRow("no fraction, Z") << "2025-03-04T10:20:30Z" << "2025-03-04T10:20:30.000Z";
        QTest::newRow("no zone: local time, fraction dropped")
            << "2025-03-04T10:20:30.123456" << "2025-03-04T08:20:30.000Z";
        QTest::newRow("no zone, no fraction") << "2025-03-04T10:20:30" << "2025-03-04T08:20:30.000Z";
        QTest::newRow("blanks around") << "  2025-03-04T10:20:30Z\n" << "2025-03-04T10:20:30.000Z";
        QTest::newRow("blank instead of T") << "2025-03-04 10:20:30" << "";
        QTest::newRow("date only") << "2025-03-04" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blank") << " \n\t" << "";
        QTest::newRow("no such day") << "2025-02-30T10:20:30Z" << "";
        QTest::newRow("words") << "yesterday" << "";
        QTest::newRow("many fraction digits") << "2025-03-04T10:20:30.123456Z" << "2025-03-04T10:20:30.123Z";
        QTest::newRow("full stop without digits: local time") << "2025-03-04T10:20:30.Z" << "2025-03-04T08:20:30.000Z";
        QTest::newRow("offset without colon") << "2025-03-04T10:20:30+0100" << "";
        QTest::newRow("offset of 24 hours") << "2025-03-04T10:20:30+24:00" << "";
        QTest::newRow("lower-case zone") << "2025-03-04T10:20:30z" << "";
        QTest::newRow("hour 24") << "2025-03-04T24:00:00Z" << "";
        QTest::newRow("short year") << "925-03-04T10:20:30Z" << "";
        QTest::newRow("text after the zone") << "2025-03-04T10:20:30Zulu" << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const std::optional<QDateTime> date = parseConversationDate(text, datesTestZone());
        if (utc.isEmpty()) {
            QVERIFY(!date);
            return;
        }
        QVERIFY(date);
        QCOMPARE(date->toUTC().toString(Qt::ISODateWithMs), utc);
    }

    // Title → whether it suppresses the date.
    void legacyTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("legacy");
        QTest::newRow("stamp") << "Mar. 4, 2025 3:07pm" << true;
        QTest::newRow("two-digit day and hour, am") << "Dec. 14, 2024 11:45am" << true;
        QTest::newRow("blanks around") << "  Mar. 4, 2025 3:07pm \n" << true;
        QTest::newRow("no full stop") << "Mar 4, 2025 3:07pm" << false;
        QTest::newRow("blank before pm") << "Mar. 4, 2025 3:07 pm" << false;
        QTest::newRow("capital PM") << "Mar. 4, 2025 3:07PM" << false;
        QTest::newRow("text after") << "Mar. 4, 2025 3:07pm notes" << false;
        QTest::newRow("ordinary title") << "Trip planning" << false;
        QTest::newRow("starts and ends like one") << "Mar. is when we plan the pm" << false;
        QTest::newRow("other decimal digits")
            << QString::fromUtf8("Mar. \xd9\xa4, \xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa5 \xd9\xa3:\xd9\xa0\xd9\xa7pm") << true;
        QTest::newRow("empty") << "" << false;
    }
    void legacyTitles()
    {
        QFETCH(QString, title);
        QFETCH(bool, legacy);
        QCOMPARE(isLegacyDateTitle(title), legacy);
    }

    // Creation time and now, both in the test zone → label.
    void labels_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("label");
        const QDateTime now = datesTestLocal(2025, 6, 15, 12, 0);
        const QLocale locale = datesTestLocale();
        QTest::newRow("59 s ago") << now.addSecs(-59) << now << "Just now";
        QTest::newRow("59 s ahead") << now.addSecs(59) << now << "Just now";
        QTest::newRow("60 s ago: time of day") << now.addSecs(-60) << now
                                               << locale.toString(QTime(11, 59), QLocale::ShortFormat);
        QTest::newRow("earlier today") << datesTestLocal(2025, 6, 15, 0, 5) << now
                                       << locale.toString(QTime(0, 5), QLocale::ShortFormat);
        QTest::newRow("later today") << datesTestLocal(2025, 6, 15, 18, 0) << now
                                     << locale.toString(QTime(18, 0), QLocale::ShortFormat);
        QTest::newRow("just before midnight") << datesTestLocal(2025, 6, 14, 23, 58)
                                              << datesTestLocal(2025, 6, 15, 0, 0, 30) << "Yesterday";
        QTest::newRow("yesterday morning") << datesTestLocal(2025, 6, 14, 1, 0) << now << "Yesterday";
        QTest::newRow("2 days") << datesTestLocal(2025, 6, 13, 12, 0) << now << "2 days ago";
        QTest::newRow("6 days") << datesTestLocal(2025, 6, 9, 23, 0) << now << "6 days ago";
        QTest::newRow("7 days") << datesTestLocal(2025, 6, 8, 12, 0) << now << "1 week ago";
        QTest::newRow("13 days") << datesTestLocal(2025, 6, 2, 12, 0) << now << "1 week ago";
        QTest::newRow("14 days") << datesTestLocal(2025, 6, 1, 12, 0) << now << "2 weeks ago";
        QTest::newRow("21 days") << datesTestLocal(2025, 5, 25, 12, 0) << now << "3 weeks ago";
        QTest::newRow("29 days") << datesTestLocal(2025, 5, 17, 12, 0) << now << "4 weeks ago";
        QTest::newRow("30 days, same year") << datesTestLocal(2025, 5, 16, 12, 0) << now << "May 16";
        QTest::newRow("another year") << datesTestLocal(2024, 3, 4, 9, 0) << now << "Mar 4, 2024";
        QTest::newRow("a later day") << datesTestLocal(2025, 6, 16, 9, 0) << now << "Today";
        // Days are counted in the user's zone: 23:30 UTC on the 13th is already the 14th there.
        QTest::newRow("calendar day of the zone")
            << QDateTime(QDate(2025, 6, 13), QTime(23, 30), QTimeZone::utc()) << now << "Yesterday";
    }
    void labels()
    {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, now);
        QFETCH(QString, label);
        QCOMPARE(relativeConversationDateLabel(date, now, datesTestZone(), datesTestLocale()), label);
    }

    // Earlier today: the clock time in the locale's short style, to the minute.
    void timeOfDayFollowsLocaleWithoutSeconds_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("label");
        QTest::newRow("C") << "C" << "09:05";
        QTest::newRow("en_US") << "en_US" << "9:05 AM";
        QTest::newRow("de_DE") << "de_DE" << "09:05";
    }
    void timeOfDayFollowsLocaleWithoutSeconds()
    {
        QFETCH(QString, locale);
        QFETCH(QString, label);
        const QDateTime now = datesTestLocal(2025, 6, 15, 12, 0);
        QString shown = relativeConversationDateLabel(datesTestLocal(2025, 6, 15, 9, 5, 27), now, datesTestZone(), QLocale(locale));
        // Some locale data puts a narrow space before AM; either space reads the same.
        shown.replace(QChar(0x202F), QLatin1Char(' '));
        QCOMPARE(shown, label);
    }

    // Month and day in the user's locale, with the year only when it is not the current one.
    void monthDayFollowsLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("sameYear");
        QTest::addColumn<QString>("otherYear");
        QTest::newRow("en_US") << "en_US" << "Mar 4" << "Mar 4, 2024";
        QTest::newRow("en_GB") << "en_GB" << "4 Mar" << "4 Mar 2024";
        QTest::newRow("de_DE") << "de_DE" << QString::fromUtf8("4. M\xc3\xa4rz") << QString::fromUtf8("4. M\xc3\xa4rz 2024");
        QTest::newRow("es_ES") << "es_ES" << "4 de mar" << "4 de mar de 2024";
    }
    void monthDayFollowsLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, sameYear);
        QFETCH(QString, otherYear);
        const QDateTime now = datesTestLocal(2025, 6, 15, 12, 0);
        QCOMPARE(relativeConversationDateLabel(datesTestLocal(2025, 3, 4, 9, 0), now, datesTestZone(), QLocale(locale)),
                 sameYear);
        QCOMPARE(relativeConversationDateLabel(datesTestLocal(2024, 3, 4, 9, 0), now, datesTestZone(), QLocale(locale)),
                 otherYear);
    }

    void parsedThenLabelled()
    {
        const QDateTime now = datesTestLocal(2025, 3, 6, 9, 0);
        const std::optional<QDateTime> date = parseConversationDate(QStringLiteral("2025-03-04T10:20:30.123456"),
                                                                    datesTestZone());
        QVERIFY(date);
        QCOMPARE(relativeConversationDateLabel(*date, now, datesTestZone(), datesTestLocale()),
                 QStringLiteral("2 days ago"));
    }

    void patternIsShared()
    {
        QCOMPARE(&legacyDateTitlePattern(), &legacyDateTitlePattern());
        QVERIFY(legacyDateTitlePattern().isValid());
    }
};

KAVO_TEST(TestConversationDates)
#include "TestConversationDates.moc"
