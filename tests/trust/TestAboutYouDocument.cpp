#include "support/TestRegistry.h"
#include "trust/AboutYouDocument.h"

#include <QTest>

// The About You profile's parse, serialisation, lookups and line removal.
class TestAboutYouDocument : public QObject
{
    Q_OBJECT
private slots:
    void emptyTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blank lines") << "\n  \n\t\n";
    }
    void emptyTexts()
    {
        QFETCH(QString, text);
        const AboutYouDocument document = AboutYouDocument::parse(text);
        QCOMPARE(document, AboutYouDocument::empty());
        QCOMPARE(document.markdown(), QStringLiteral("# About You\n"));
    }

    void parsesSectionsSubsectionsAndPreamble()
    {
        const QString text = QStringLiteral("Intro line\r\n- bullet intro\r\n# Me\r\n\r\n  ##   Work   \r\n-    Builds Kavo \r\n"
                                            "Plain fact\r\n### Team\r\nAda\r\n## Not About Me\r\n- health\r\n####deep\r\n"
                                            "##nospace\r\n* star\r\n# \r\n");
        const AboutYouDocument document = AboutYouDocument::parse(text);
        QCOMPARE(document.title, QStringLiteral("Me"));
        QCOMPARE(document.preamble, QStringList({"Intro line", "bullet intro"}));
        QCOMPARE(document.sections.size(), 2);
        const AboutYouDocument::Section& work = document.sections.at(0);
        QCOMPARE(work.heading, QStringLiteral("Work"));
        QCOMPARE(work.items, QStringList({"Builds Kavo", "Plain fact"}));
        QVERIFY(work.isList);
        QCOMPARE(work.subsections.size(), 1);
        QCOMPARE(work.subsections.first().heading, QStringLiteral("Team"));
        QCOMPARE(work.subsections.first().items, QStringList{"Ada"});
        QVERIFY(!work.subsections.first().isList);
        const AboutYouDocument::Section& notMe = document.sections.at(1);
        QCOMPARE(notMe.items, QStringList({"health", "####deep", "##nospace", "* star", "#"}));
        QCOMPARE(document.notAboutMeSection()->heading, QStringLiteral("Not About Me"));
        QCOMPARE(document.ordinarySections().size(), 1);
        QVERIFY(AboutYouDocument::parse(text.split("\r\n").join("\n")) == document);
        QVERIFY(document.sections.first().id != AboutYouDocument::parse(text).sections.first().id);
    }

    void serialises()
    {
        AboutYouDocument document;
        document.preamble = {QStringLiteral("Hello"), QString()};
        AboutYouDocument::Section work;
        work.heading = QStringLiteral("Work");
        work.items = {QStringLiteral("a"), QStringLiteral("  "), QStringLiteral("b ")};
        work.isList = true;
        AboutYouDocument::Section team;
        team.heading = QStringLiteral("Team");
        team.items = {QStringLiteral("Ada")};
        work.subsections = {team};
        AboutYouDocument::Section other;
        other.heading = QStringLiteral("Other");
        other.items = {QStringLiteral("## Not a heading")};
        AboutYouDocument::Section emptyList;
        emptyList.heading = QStringLiteral("Empty");
        emptyList.isList = true;
        document.sections = {work, other, emptyList};
        const QString text = document.markdown();
        QCOMPARE(text, QStringLiteral("# About You\n\nHello\n\n## Work\n- a\n- b \n\n### Team\nAda\n\n## Other\n## Not a heading\n\n"
                                      "## Empty\n"));
        const AboutYouDocument back = AboutYouDocument::parse(text);
        QCOMPARE(back.sections.size(), 4);
        QCOMPARE(back.sections.at(0).items, QStringList({"a", "b"}));
        QCOMPARE(back.sections.at(2).heading, QStringLiteral("Not a heading"));
        QVERIFY(!back.sections.at(3).isList);
    }

    void textWithoutAPlaceIsKept()
    {
        // An early subsection and an earlier title survive a parse and save.
        const AboutYouDocument document = AboutYouDocument::parse(
            QStringLiteral("### Early\nkept line\n# First\n# Second\n## Work\n- x\n"));
        QCOMPARE(document.title, QStringLiteral("Second"));
        QCOMPARE(document.preamble, QStringList{"First"});
        QCOMPARE(document.sections.first().heading, QStringLiteral("Early"));
        QCOMPARE(document.sections.first().items, QStringList{"kept line"});
        QVERIFY(document.markdown().contains(QStringLiteral("kept line")));
        QVERIFY(document.markdown().contains(QStringLiteral("First")));
    }

    void removesMatchingLines()
    {
        AboutYouDocument document = AboutYouDocument::parse(
            QStringLiteral("## A\n- Likes Tea\n- likes tea a lot\n### Sub\n  LIKES TEA \n## B\n- other\n"));
        AboutYouDocument unchanged = document;
        unchanged.removeLines(QStringLiteral("   "));
        QCOMPARE(unchanged, document);
        document.removeLines(QStringLiteral("  likes TEA "));
        QCOMPARE(document.sections.at(0).items, QStringList{"likes tea a lot"});
        QVERIFY(document.sections.at(0).subsections.first().items.isEmpty());
        QCOMPARE(document.sections.at(1).items, QStringList{"other"});
    }

    void notAboutMeLookup()
    {
        AboutYouDocument document = AboutYouDocument::parse(QStringLiteral("## nOT aBOUT mE\n- x\n## Work\n"));
        QVERIFY(document.notAboutMeSection());
        document.sections.first().heading = QStringLiteral(" Not about me");
        QVERIFY(!document.notAboutMeSection());
        QCOMPARE(document.ordinarySections().size(), 2);
    }
};

KAVO_TEST(TestAboutYouDocument)
#include "TestAboutYouDocument.moc"
