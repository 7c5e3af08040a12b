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
};

KAVO_TEST(TestVaultWikilinks)
#include "TestVaultWikilinks.moc"
