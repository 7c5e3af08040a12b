#include "vault/VaultWikilinks.h"
#include "support/TestRegistry.h"

#include <QTest>

class TestVaultWikilinks : public QObject
{
    Q_OBJECT
private slots:
    void targetTitle_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << " Trip notes \n" << "Trip notes";
        QTest::newRow("alias") << "Trip notes | the trip" << "Trip notes";
        QTest::newRow("only the first bar") << "a|b|c" << "a";
        QTest::newRow("empty title") << " | shown" << "";
    }
    void targetTitle()
    {
        QFETCH(QString, inner);
        QFETCH(QString, title);
        QCOMPARE(vaultWikilinkTargetTitle(inner), title);
    }

    void titleFromURL_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("has");
        QTest::addColumn<QString>("title");
        QTest::newRow("title") << "kavo-wikilink://open?title=%20Trip%20notes%20" << true << "Trip notes";
        QTest::newRow("first title wins") << "kavo-wikilink:x?a=1&title=One&title=Two" << true << "One";
        QTest::newRow("other scheme") << "https://example.com/?title=x" << false << "";
        QTest::newRow("no title") << "kavo-wikilink://open?name=x" << false << "";
    }
    void titleFromURL()
    {
        QFETCH(QString, url);
        QFETCH(bool, has);
        QFETCH(QString, title);
        const std::optional<QString> result = vaultWikilinkTitle(QUrl(url));
        QCOMPARE(result.has_value(), has);
        if (has)
            QCOMPARE(*result, title);
    }

    void noteID()
    {
        const QList<std::pair<QString, QString>> notes{{"n1", " Trip Notes "}, {"n2", "Gear"}, {"n3", "gear"}};
        QCOMPARE(vaultWikilinkNoteID(QStringLiteral("trip notes"), notes), std::optional<QString>(QStringLiteral("n1")));
        QCOMPARE(vaultWikilinkNoteID(QStringLiteral("Gear"), notes), std::nullopt);
        QCOMPARE(vaultWikilinkNoteID(QStringLiteral("  "), notes), std::nullopt);
        QCOMPARE(vaultWikilinkNoteID(QStringLiteral("Other"), notes), std::nullopt);
    }
    // What counts as a backlink is what the link opens: a renamed note is no longer reached by
    // its old title, nor is a title two notes share.
    void backlinksThatResolve_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("otherTitle");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("links to the title") << "Roses" << "Beds" << QStringList{"a", "c", "unloaded"};
        QTest::newRow("letter case ignored") << "ROSES" << "Beds" << QStringList{"a", "c", "unloaded"};
        QTest::newRow("renamed") << "Rose garden" << "Beds" << QStringList{"unloaded"};
        QTest::newRow("renamed to the other links") << "Tulips" << "Beds" << QStringList{"b", "unloaded"};
        QTest::newRow("title shared") << "Roses" << "roses" << QStringList{"unloaded"};
    }
    void backlinksThatResolve()
    {
        QFETCH(QString, title);
        QFETCH(QString, otherTitle);
        QFETCH(QStringList, expected);
        const QHash<QString, QString> texts{{"a", "See [[Roses]] and [[Beds]]."},
                                            {"b", "[[ Tulips | the tulips ]]"},
                                            {"c", "Planted [[roses|them]] in May"}};
        const QList<std::pair<QString, QString>> notes{{"note", title}, {"other", otherTitle}};
        QCOMPARE(vaultBacklinksResolvingTo("note", {"a", "b", "c", "unloaded"}, texts, notes), expected);
    }

    void targetsOfAText()
    {
        QCOMPARE(vaultWikilinkTargets("[[One]] then [[ Two | 2 ]], [[|none]] and [[broken\n]]"),
                 (QStringList{"One", "Two"}));
    }
};

KAVO_TEST(TestVaultWikilinks)
#include "TestVaultWikilinks.moc"
