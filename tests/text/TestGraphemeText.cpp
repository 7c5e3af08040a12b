#include "text/GraphemeText.h"
#include "support/TestRegistry.h"

#include <QTest>

class TestGraphemeText : public QObject
{
    Q_OBJECT
private slots:
    void counts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("ascii") << "abc" << 3;
        QTest::newRow("crlf is one") << "a\r\nb" << 3;
        QTest::newRow("combining accent") << QStringLiteral("e\u0301") << 1;
        QTest::newRow("flag") << QStringLiteral("\U0001F1E9\U0001F1EA") << 1;
        QTest::newRow("family") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467") << 1;
        QTest::newRow("skin tone") << QStringLiteral("\U0001F44D\U0001F3FD!") << 2;
        QTest::newRow("hangul jamo") << QStringLiteral("\u1100\u1161\u11A8") << 1;
        // Long texts are counted in blocks of units: pairs and accents across and past them.
        QTest::newRow("long, crlf in every block") << QStringLiteral("ab\r\n").repeated(100) << 300;
        QTest::newRow("long, crlf across two blocks") << QString(32, u'a') + QStringLiteral("\r\n") << 33;
        QTest::newRow("long, lone cr and lf") << QString(40, u'a') + QStringLiteral("\n\r") << 42;
        QTest::newRow("long, accent far in") << QString(100, u'a') + QStringLiteral("e\u0301") << 101;
    }
    void counts()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(GraphemeText::count(text), qsizetype(count));
        QCOMPARE(GraphemeText::characters(text).join(QString()), text);
    }

    void cutting()
    {
        const QString flags = QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7x");
        QCOMPARE(GraphemeText::left(flags, 1), QStringLiteral("\U0001F1E9\U0001F1EA"));
        QCOMPARE(GraphemeText::dropLeft(flags, 2), QStringLiteral("x"));
        QCOMPARE(GraphemeText::left(flags, 0), QString());
        QCOMPARE(GraphemeText::left(flags, 99), flags);
        QCOMPARE(GraphemeText::last(QStringLiteral("ae\u0301")), QStringLiteral("e\u0301"));
        QCOMPARE(GraphemeText::truncated(flags, 3), flags);
        QCOMPARE(GraphemeText::truncated(flags, 2), QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\u2026"));
        QCOMPARE(GraphemeText::capitalizedFirst(QStringLiteral("\u00DFTRASSE")), QStringLiteral("SStrasse"));
        QCOMPARE(GraphemeText::trimmedSpaces(QStringLiteral("\t\u00A0 a \n\u2003")), QStringLiteral("a \n"));
    }

    void countUpToStopsPastTheLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("counted");
        QTest::newRow("plain, under the limit") << QStringLiteral("hello") << 10 << 5;
        QTest::newRow("plain, past the limit") << QString(1000, u'a') << 10 << 11;
        QTest::newRow("CRLF is one") << QStringLiteral("a\r\nb") << 10 << 3;
        QTest::newRow("combining accent") << QStringLiteral("e\u0301e\u0301") << 10 << 2;
        QTest::newRow("combining, past the limit") << QStringLiteral("e\u0301").repeated(50) << 3 << 4;
        QTest::newRow("empty") << QString() << 5 << 0;
    }
    void countUpToStopsPastTheLimit()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(int, counted);
        QCOMPARE(GraphemeText::countUpTo(text, limit), qsizetype(counted));
    }
};

KAVO_TEST(TestGraphemeText)
#include "TestGraphemeText.moc"
