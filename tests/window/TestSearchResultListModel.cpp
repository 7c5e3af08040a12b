#include "support/TestRegistry.h"
#include "window/search/SearchResultListModel.h"

#include <QTest>

// A hit is heard as its conversation's title and the words its snippet shows, not the marks of
// the Markdown the snippet was cut from.
class TestSearchResultListModel : public QObject
{
    Q_OBJECT
private slots:
    void aHitIsHeardAsPlainText_data()
    {
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QString>("heard");
        QTest::newRow("plain words") << "pick up the bike" << "Trip, pick up the bike";
        QTest::newRow("bold and code") << "a **short plan** and `ls -l`" << "Trip, a short plan and ls -l";
        QTest::newRow("a table")
            << "**Blue Heron Bicycles**\n\n| Shop | Town |\n|---|---|\n| Heron | Leeds |"
            << "Trip, Blue Heron Bicycles Shop Town Heron Leeds";
        QTest::newRow("a list over lines") << QStringLiteral("Things:\n\n- eggs\n- milk") << QStringLiteral("Trip, Things: \u2022 eggs \u2022 milk");
        QTest::newRow("a table as the search cut it, on one line")
            << "**Blue Heron Bicycles** is the shop. | Shop | Town | |---|---| | Blue Heron | Leeds |"
            << "Trip, Blue Heron Bicycles is the shop. Shop, Town, Blue Heron, Leeds";
        QTest::newRow("cut inside a table") << "…own | |:---|---:| | Heron | Leeds | | Ou"
                                            << QStringLiteral("Trip, \u2026own, Heron, Leeds, Ou");
        QTest::newRow("a link") << "see [the map](https://x.test) first" << "Trip, see the map first";
        QTest::newRow("no snippet") << "" << "Trip";
    }

    void aHitIsHeardAsPlainText()
    {
        QFETCH(QString, snippet);
        QFETCH(QString, heard);
        SearchResult hit;
        hit.title = QStringLiteral("Trip");
        hit.snippet = snippet;
        SearchResultListModel model;
        model.setResults({hit});
        QCOMPARE(model.index(0).data(Qt::AccessibleTextRole).toString(), heard);
        // What the row shows stays the snippet as received.
        QCOMPARE(model.index(0).data(SearchResultListModel::SnippetRole).toString(), snippet);
    }
};

KAVO_TEST(TestSearchResultListModel)
#include "TestSearchResultListModel.moc"
