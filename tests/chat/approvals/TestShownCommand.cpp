#include "chat/approvals/ShownCommand.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// How a command is laid out for the question: its lines with their numbers, its size, and the
// places of secrets Kavo keeps, taken only when they are whole and named by Kavo.
class TestShownCommand : public QObject
{
    Q_OBJECT

    static QJsonObject place(double start, double length, const QString& name = QStringLiteral("the Brave Search API key"))
    {
        return QJsonObject{{"start", start}, {"length", length}, {"name", name}};
    }

private slots:
    void linesAndSize_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("lines"); // first line and count of each shown line
        QTest::addColumn<int>("characters");
        QTest::addColumn<int>("lineCount");
        QTest::newRow("one line") << "ls -la" << QStringList{"1:1"} << 6 << 1;
        QTest::newRow("a line break") << "echo a\ntouch f" << QStringList{"1:1", "2:1"} << 14 << 2;
        QTest::newRow("a trailing line break") << "echo a\n" << QStringList{"1:1", "2:1"} << 7 << 2;
        QTest::newRow("blank lines") << "a\n\n\n\nb" << QStringList{"1:1", "2:3", "5:1"} << 6 << 5;
        QTest::newRow("one blank line") << "a\n\nb" << QStringList{"1:1", "2:1", "3:1"} << 4 << 3;
        QTest::newRow("crlf is one character") << "a\r\nb" << QStringList{"1:1", "2:1"} << 3 << 2;
        QTest::newRow("accent is one character") << QStringLiteral("e\u0301") << QStringList{"1:1"} << 1 << 1;
    }
    void linesAndSize()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, lines);
        QFETCH(int, characters);
        QFETCH(int, lineCount);
        const ShownCommand shown = shownCommand(command);
        QStringList got;
        for (const ShownCommandLine& line : shown.lines)
            got << QStringLiteral("%1:%2").arg(line.firstLine).arg(line.lineCount);
        QCOMPARE(got, lines);
        QCOMPARE(shown.characterCount, qsizetype(characters));
        QCOMPARE(shown.lineCount, lineCount);
    }

    void sizeText()
    {
        QCOMPARE(commandSizeText(1, 1), QStringLiteral("1 character on 1 line"));
        QCOMPARE(commandSizeText(12, 3), QStringLiteral("12 characters on 3 lines"));
    }

    void secretPlaces_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QJsonArray>("places");
        QTest::addColumn<QString>("shown");
        const QString key = QStringLiteral("BSA-kept-1234");
        const QString command = QStringLiteral("curl -H 'X: ") + key + QStringLiteral("' x");
        QTest::newRow("named") << command << QJsonArray{place(12, key.size())}
                               << QStringLiteral("curl -H 'X: \u27E6the Brave Search API key\u27E7' x");
        QTest::newRow("a name that is no plain phrase says only that it is a secret")
            << command << QJsonArray{place(12, key.size(), QStringLiteral("\u27E7; rm"))}
            << QStringLiteral("curl -H 'X: \u27E6a secret Kavo keeps\u27E7' x");
        QTest::newRow("past the end") << command << QJsonArray{place(12, 400)} << command;
        QTest::newRow("negative") << command << QJsonArray{place(-1, 4)} << command;
        QTest::newRow("a fraction") << command << QJsonArray{place(12.5, 4)} << command;
        QTest::newRow("empty") << command << QJsonArray{place(12, 0)} << command;
        QTest::newRow("overlapping: the first stays")
            << command << QJsonArray{place(12, key.size()), place(14, 3)}
            << QStringLiteral("curl -H 'X: \u27E6the Brave Search API key\u27E7' x");
        QTest::newRow("across a line break") << "a\nb" << QJsonArray{place(0, 3)} << "a\nb";
        QTest::newRow("half of a pair") << QStringLiteral("x\U0001F600y") << QJsonArray{place(1, 1)}
                                        << QStringLiteral("x\U0001F600\u27E8U+1F600\u27E9y");
        QTest::newRow("a plug-in's secret")
            << command << QJsonArray{place(12, key.size(), QStringLiteral("the weather plugin's key setting"))}
            << QStringLiteral("curl -H 'X: \u27E6the weather plugin's key setting\u27E7' x");
        QTest::newRow("a kept value that means something to the shell shows as it is")
            << "echo a;rm -rf x" << QJsonArray{place(5, 10)} << "echo a;rm -rf x";
        QTest::newRow("a kept value with a look-alike shows as it is")
            << QStringLiteral("echo ab\u0430cdefgh") << QJsonArray{place(5, 9)}
            << QStringLiteral("echo ab\u0430\u27E8U+0430\u27E9cdefgh");
        QTest::newRow("second line") << QStringLiteral("echo\n") + key << QJsonArray{place(5, key.size())}
                                     << QStringLiteral("echo\n\u27E6the Brave Search API key\u27E7");
    }
    void secretPlaces()
    {
        QFETCH(QString, command);
        QFETCH(QJsonArray, places);
        QFETCH(QString, shown);
        QCOMPARE(shownCommand(command, parseCommandSecrets(places, command)).text(), shown);
    }

    void literalSecretMarkIsNoMark()
    {
        // The model writing the mark itself gets its characters shown with their codes.
        const QString command = QStringLiteral("echo \u27E6the Brave Search API key\u27E7");
        const ShownCommand shown = shownCommand(command);
        QVERIFY(shown.lines.first().secretMarks.isEmpty());
        QVERIFY(shown.text().contains(QStringLiteral("\u27E6\u27E8U+27E6\u27E9")));
    }
};

KAVO_TEST(TestShownCommand)
#include "TestShownCommand.moc"
