#include "quickpanel/QuickCaptureCommandParser.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

CaptureProject quickTestProject(const QString& id, const QString& name)
{
    CaptureProject project;
    project.id = id;
    project.name = name;
    return project;
}

} // namespace

class TestQuickCaptureCommandParser : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("projectID");
        QTest::addColumn<QString>("projectName");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("warning");
        QTest::newRow("worked example") << QStringLiteral("project:\"work\" section:ideas plan the #q3 offsite #followup")
                                        << QString() << QStringLiteral("plan the offsite") << QStringLiteral("p-work")
                                        << QStringLiteral("Work") << QStringList{QStringLiteral("q3"), QStringLiteral("followup")}
                                        << QStringLiteral("ideas") << QString();
        QTest::newRow("unquoted ends at space") << QStringLiteral("PROJECT:Work buy milk") << QString() << QStringLiteral("buy milk")
                                                << QStringLiteral("p-work") << QStringLiteral("Work") << QStringList() << QString() << QString();
        QTest::newRow("unclosed quote") << QStringLiteral("project:\"Home and more") << QString() << QString() << QString() << QString()
                                        << QStringList() << QString() << QStringLiteral("Project not found \u2014 saved to Inbox");
        QTest::newRow("accents fold") << QStringLiteral("project:cafe latte") << QString() << QStringLiteral("latte")
                                      << QStringLiteral("p-cafe") << QStringLiteral("Caf\u00e9") << QStringList() << QString() << QString();
        QTest::newRow("section before project") << QStringLiteral("section:s project:Work x") << QString()
                                                << QStringLiteral("project:Work x") << QString() << QString() << QStringList()
                                                << QStringLiteral("s") << QString();
        QTest::newRow("empty quoted keeps menu") << QStringLiteral("project:\"\" note") << QStringLiteral("p-home")
                                                 << QStringLiteral("note") << QStringLiteral("p-home") << QStringLiteral("Home")
                                                 << QStringList() << QString() << QString();
        QTest::newRow("spaces around tag") << QStringLiteral("a  #t  b") << QString() << QStringLiteral("a   b") << QString() << QString()
                                           << QStringList{QStringLiteral("t")} << QString() << QString();
        QTest::newRow("lone hash and double hash") << QStringLiteral("x # ##") << QString() << QStringLiteral("x #") << QString()
                                                   << QString() << QStringList{QStringLiteral("#")} << QString() << QString();
        QTest::newRow("tag after newline stays") << QStringLiteral("a\n#b") << QString() << QStringLiteral("a\n#b") << QString()
                                                 << QString() << QStringList() << QString() << QString();
        QTest::newRow("unlisted selection") << QStringLiteral("hi") << QStringLiteral("gone") << QStringLiteral("hi")
                                            << QStringLiteral("gone") << QString() << QStringList() << QString() << QString();
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, selected);
        QFETCH(QString, body);
        QFETCH(QString, projectID);
        QFETCH(QString, projectName);
        QFETCH(QStringList, tags);
        QFETCH(QString, section);
        QFETCH(QString, warning);
        const QList<CaptureProject> projects{quickTestProject(QStringLiteral("p-work"), QStringLiteral("Work")),
                                             quickTestProject(QStringLiteral("p-home"), QStringLiteral("Home")),
                                             quickTestProject(QStringLiteral("p-cafe"), QStringLiteral("Caf\u00e9"))};
        const QuickCaptureCommandParser::Result result = QuickCaptureCommandParser::parse(text, selected, projects);
        QCOMPARE(result.body, body);
        QCOMPARE(result.projectID, projectID);
        QCOMPARE(result.projectName, projectName);
        QCOMPARE(result.tags, tags);
        QCOMPARE(result.section, section);
        QCOMPARE(result.warning.value_or(QString()), warning);
    }

    void twoFoldedMatchesAskToChoose()
    {
        const QList<CaptureProject> projects{quickTestProject(QStringLiteral("a"), QStringLiteral("Caf\u00e9")),
                                             quickTestProject(QStringLiteral("b"), QStringLiteral("CAFE"))};
        const auto result = QuickCaptureCommandParser::parse(QStringLiteral("project:cafe x"), QStringLiteral("a"), projects);
        QCOMPARE(result.warning.value_or(QString()), QStringLiteral("Choose project"));
        QVERIFY(result.projectID.isEmpty());
    }
};

KAVO_TEST(TestQuickCaptureCommandParser)
#include "TestQuickCaptureCommandParser.moc"
