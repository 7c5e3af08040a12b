#include "chat/engine/NoteCommand.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <optional>

// The "/note" command of the composers, as a table of texts and what they yield.
class TestNoteCommand : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("note");
        const std::optional<QString> none;
        const std::optional<QString> bare = QString();
        QTest::newRow("empty") << "" << none;
        QTest::newRow("only whitespace") << " \n\t " << none;
        QTest::newRow("bare") << "/note" << bare;
        QTest::newRow("bare with whitespace around") << "  /note \n" << bare;
        QTest::newRow("bare upper case") << "/NOTE" << bare;
        QTest::newRow("bare capitalised") << "/Note" << bare;
        QTest::newRow("body") << "/note buy milk" << std::optional<QString>("buy milk");
        QTest::newRow("several spaces") << "/note    buy milk  " << std::optional<QString>("buy milk");
        QTest::newRow("tab") << "/note\tbuy milk" << std::optional<QString>("buy milk");
        QTest::newRow("line break") << "/note\nbuy milk" << std::optional<QString>("buy milk");
        QTest::newRow("other whitespace") << QStringLiteral("/note\u00A0buy milk") << std::optional<QString>("buy milk");
        QTest::newRow("upper-case command with body") << "/NOTE Call Ann" << std::optional<QString>("Call Ann");
        QTest::newRow("inner lines kept") << "/note first\n\n  second  \n" << std::optional<QString>("first\n\n  second");
        QTest::newRow("letter after the command") << "/notes" << none;
        QTest::newRow("letter and text") << "/notebook idea" << none;
        QTest::newRow("digit") << "/note2 x" << none;
        QTest::newRow("colon") << "/note: x" << none;
        QTest::newRow("combining mark") << QStringLiteral("/note\u0301 x") << none;
        QTest::newRow("contained later") << "please /note this" << none;
        QTest::newRow("another command") << "/todo buy milk" << none;
        QTest::newRow("no slash") << "note buy milk" << none;
        const QString longBody = QStringLiteral("a long note, ").repeated(100000) + QStringLiteral("end");
        QTest::newRow("long body") << QStringLiteral("/note ") + longBody + QStringLiteral("\n\n") << std::optional(longBody);
        QTest::newRow("long prose") << longBody << none;
        QTest::newRow("combining mark before a long body") << QStringLiteral("/note\u0301 ") + longBody << none;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, note);
        QCOMPARE(parseNoteCommand(text), note);
    }
};

KAVO_TEST(TestNoteCommand)
#include "TestNoteCommand.moc"
