#include "chat/engine/MessageTimeText.h"
#include "support/TestRegistry.h"

#include <QDateTime>
#include <QLocale>
#include <QTest>

// The time under a message: kept as the backend keeps its stamps, shown in the user's format.
class TestMessageTimeText : public QObject
{
    Q_OBJECT

private slots:
    void keptAsTheBackendWritesIt_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("night") << QTime(2, 25, 29) << QStringLiteral("2:25 AM");
        QTest::newRow("noon") << QTime(12, 5) << QStringLiteral("12:05 PM");
        QTest::newRow("evening") << QTime(23, 59, 59) << QStringLiteral("11:59 PM");
    }
    void keptAsTheBackendWritesIt()
    {
        QFETCH(QTime, time);
        QFETCH(QString, stamp);
        QCOMPARE(messageTimeStamp(QDateTime(QDate(2026, 12, 30), time)), stamp);
    }

    void shownInTheUserFormat_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("shown");
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale german(QLocale::German, QLocale::Germany);
        QTest::newRow("backend stamp, US") << QStringLiteral("2:24 AM") << us << QStringLiteral("2:24\u202fAM");
        QTest::newRow("backend stamp, German") << QStringLiteral("2:24 PM") << german << QStringLiteral("14:24");
        QTest::newRow("backend stamp, C") << QStringLiteral("2:24 AM") << QLocale::c() << QStringLiteral("02:24");
        QTest::newRow("with seconds, C") << QStringLiteral("02:25:29") << QLocale::c() << QStringLiteral("02:25");
        QTest::newRow("empty") << QString() << us << QString();
        QTest::newRow("no clock time") << QStringLiteral("yesterday") << us << QStringLiteral("yesterday");
    }
    void shownInTheUserFormat()
    {
        QFETCH(QString, stamp);
        QFETCH(QLocale, locale);
        QFETCH(QString, shown);
        const QString text = shownMessageTime(stamp, locale);
        // Some locale data puts a narrow space before AM; either space reads the same.
        QCOMPARE(QString(text).replace(QChar(0x202f), QLatin1Char(' ')), QString(shown).replace(QChar(0x202f), QLatin1Char(' ')));
    }

    // A reply stamped here reads the same as one loaded from the history.
    void aStampMadeHereReadsAsALoadedOne()
    {
        const QDateTime now(QDate(2026, 12, 30), QTime(2, 25, 29));
        for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)})
            QCOMPARE(shownMessageTime(messageTimeStamp(now), locale), shownMessageTime(QStringLiteral("2:25 AM"), locale));
    }
};

KAVO_TEST(TestMessageTimeText)
#include "TestMessageTimeText.moc"
