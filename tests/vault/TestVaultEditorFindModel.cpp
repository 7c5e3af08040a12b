#include "vault/MarkdownRichEditor.h"
#include "vault/VaultEditorColumnFind.h"
#include "vault/VaultEditorFindBar.h"
#include "vault/VaultEditorFindModel.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {

QList<int> findLocations(const QList<VaultEditorFindMatch>& matches)
{
    QList<int> locations;
    for (const VaultEditorFindMatch& match : matches)
        locations << int(match.range.location);
    return locations;
}

QList<int> findLengths(const QList<VaultEditorFindMatch>& matches)
{
    QList<int> lengths;
    for (const VaultEditorFindMatch& match : matches)
        lengths << int(match.range.length);
    return lengths;
}

// Locations and lengths in one list, for comparing whole results.
QList<int> findRanges(const QList<VaultEditorFindMatch>& matches)
{
    return findLocations(matches) + findLengths(matches);
}

} // namespace

class TestVaultEditorFindModel : public QObject
{
    Q_OBJECT
private slots:
    void matching_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("locations");
        QTest::addColumn<QList<int>>("lengths");
        QTest::newRow("one character") << "aaa" << "a" << QList<int>{} << QList<int>{};
        QTest::newRow("space and one character") << "a a" << " a" << QList<int>{} << QList<int>{};
        QTest::newRow("letter case") << "AbAB" << "ab" << QList<int>{0, 2} << QList<int>{2, 2};
        QTest::newRow("trimmed query") << "xx ab" << "  ab  " << QList<int>{3} << QList<int>{2};
        QTest::newRow("no overlap") << "aaaa" << "aa" << QList<int>{0, 2} << QList<int>{2, 2};
        QTest::newRow("accents count") << QStringLiteral("Caf\u00E9") << "cafe" << QList<int>{} << QList<int>{};
        QTest::newRow("composed finds decomposed") << QStringLiteral("a Cafe\u0301!") << QStringLiteral("caf\u00E9")
                                                   << QList<int>{2} << QList<int>{5};
        QTest::newRow("decomposed finds composed") << QStringLiteral("CAF\u00C9") << QStringLiteral("cafe\u0301")
                                                   << QList<int>{0} << QList<int>{4};
        QTest::newRow("no half character") << QStringLiteral("cafe\u0301") << "cafe" << QList<int>{} << QList<int>{};
        QTest::newRow("emoji before") << QStringLiteral("\U0001F600\U0001F600 Note note") << "note"
                                      << QList<int>{5, 10} << QList<int>{4, 4};
        QTest::newRow("greek case") << QStringLiteral("\u03A3\u039F\u03A6\u0399\u0391") << QStringLiteral("\u03C3\u03BF\u03C6")
                                    << QList<int>{0} << QList<int>{3};
        QTest::newRow("empty text") << "" << "ab" << QList<int>{} << QList<int>{};
    }
    void matching()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QList<int>, locations);
        QFETCH(QList<int>, lengths);
        const QList<VaultEditorFindMatch> matches = VaultEditorFindModel::findMatches(text, query);
        QCOMPARE(findLocations(matches), locations);
        QCOMPARE(findLengths(matches), lengths);
    }

    void steppingWrapsAndCounts()
    {
        VaultEditorFindModel model;
        model.setQuery(QStringLiteral("ab"), QStringLiteral("ab ab ab ab ab"));
        QCOMPARE(model.matches().size(), 5);
        QCOMPARE(model.activeIndex(), std::optional<int>(0));
        QCOMPARE(model.countLabel(), QStringLiteral("1 of 5"));
        model.advance(true);
        model.advance(true);
        QCOMPARE(model.countLabel(), QStringLiteral("3 of 5"));
        QStringList seen;
        for (int i = 0; i < 4; ++i) {
            model.advance(true);
            seen << model.countLabel();
        }
        QCOMPARE(seen, (QStringList{"4 of 5", "5 of 5", "1 of 5", "2 of 5"}));
        model.advance(false);
        model.advance(false);
        QCOMPARE(model.countLabel(), QStringLiteral("5 of 5"));
        QCOMPARE(model.activeMatchRange(), std::optional<MarkdownTextRange>(MarkdownTextRange{12, 2}));

        // Typing on keeps the index while it is still below the count, else the first match.
        model.setQuery(QStringLiteral("ab a"), QStringLiteral("ab ab ab ab ab"));
        QCOMPARE(model.matches().size(), 2);
        QCOMPARE(model.activeIndex(), std::optional<int>(0));
        model.advance(true);
        model.setQuery(QStringLiteral("ab"), QStringLiteral("ab ab ab ab ab"));
        QCOMPARE(model.activeIndex(), std::optional<int>(1));

        model.reset();
        QVERIFY(!model.visible());
        QVERIFY(model.query().isEmpty());
        QVERIFY(model.matches().isEmpty());
        QCOMPARE(model.activeIndex(), std::nullopt);
        QVERIFY(model.countLabel().isEmpty());
        model.advance(true);
        QCOMPARE(model.activeIndex(), std::nullopt);
    }

    void previousFromUnsetGoesToFirst()
    {
        VaultEditorFindModel model;
        model.applyComputedMatches(VaultEditorFindModel::findMatches(QStringLiteral("ab ab ab"), QStringLiteral("ab")),
                                   std::nullopt);
        QTRY_COMPARE(model.matches().size(), 3);
        QCOMPARE(model.activeIndex(), std::nullopt);
        model.advance(false);
        QCOMPARE(model.activeIndex(), std::optional<int>(0));
    }

    // While the bar is shown the model keeps a folded copy and updates it per edit; each edit
    // must find exactly what a fresh search of the edited text finds.
    void editsWhileShownFindWhatAFreshSearchFinds_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("query");
        QTest::newRow("typed in the middle") << "alpha beta gamma beta" << "alpha betax gamma beta" << "beta";
        QTest::newRow("deleted a match") << "beta alpha beta gamma beta" << "beta alpha gamma beta" << "beta";
        QTest::newRow("at the start") << "note one" << "Note note one" << "note";
        QTest::newRow("at the end") << "one note" << "one note not" << "note";
        QTest::newRow("accent joins a letter") << "cafe and cafe" << QStringLiteral("cafe\u0301 and cafe") << "cafe";
        QTest::newRow("accent leaves a letter") << QStringLiteral("cafe\u0301 and cafe") << "cafe and cafe" << "cafe";
        QTest::newRow("composed typed") << "cafe cafe" << QStringLiteral("caf\u00E9 cafe") << QStringLiteral("cafe\u0301");
        QTest::newRow("emoji typed") << "note one note" << QStringLiteral("note \U0001F600 one note") << "note";
        QTest::newRow("emoji removed") << QStringLiteral("note \U0001F600 one note") << "note one note" << "note";
        QTest::newRow("after a wide character") << QStringLiteral("\u03A3 note note") << QStringLiteral("\u03A3 note xnote")
                                                << "note";
        QTest::newRow("line breaks") << "a\r\nnote\r\nnote" << "a\r\nnotes\r\nnote" << "note";
        QTest::newRow("everything replaced") << "note note" << "other text note" << "note";
        QTest::newRow("emptied") << "note note" << "" << "note";
    }
    void editsWhileShownFindWhatAFreshSearchFinds()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, query);
        VaultEditorFindModel model;
        model.setVisible(true);
        model.setQuery(query, before);
        QCOMPARE(findRanges(model.computeMatches(before).matches), findRanges(VaultEditorFindModel::findMatches(before, query)));
        QCOMPARE(findRanges(model.computeMatches(after).matches), findRanges(VaultEditorFindModel::findMatches(after, query)));
        QCOMPARE(findRanges(model.computeMatches(before).matches), findRanges(VaultEditorFindModel::findMatches(before, query)));
    }

    // Many random edits in a row, in a text mixing plain, accented, decomposed and wide characters.
    void manyEditsInARowStayExact()
    {
        const QStringList pieces{QStringLiteral("note "), QStringLiteral("No"), QStringLiteral("te"),
                                 QStringLiteral("\u0301"), QStringLiteral("\u00E9"), QStringLiteral("\U0001F600"),
                                 QStringLiteral("\r\n"), QStringLiteral("\u03A3"), QStringLiteral("x"), QStringLiteral("\u00DF")};
        QRandomGenerator random(20261218);
        QString text;
        for (int i = 0; i < 400; ++i)
            text += pieces.at(random.bounded(int(pieces.size())));
        VaultEditorFindModel model;
        model.setVisible(true);
        model.setQuery(QStringLiteral("note"), text);
        for (int step = 0; step < 300; ++step) {
            const int at = random.bounded(int(text.size()) + 1);
            const int removed = std::min(int(text.size()) - at, random.bounded(4));
            text.replace(at, removed, random.bounded(3) == 0 ? QString() : pieces.at(random.bounded(int(pieces.size()))));
            const QString query = step % 3 == 0 ? QStringLiteral("te\u0301") : QStringLiteral("note");
            model.setQuery(query, text);
            QCOMPARE(findRanges(model.computeMatches(text).matches), findRanges(VaultEditorFindModel::findMatches(text, query)));
        }
    }

    void equalResultsPublishNothing()
    {
        VaultEditorFindModel model;
        model.setQuery(QStringLiteral("ab"), QStringLiteral("ab ab"));
        QSignalSpy matches(&model, &VaultEditorFindModel::matchesChanged);
        model.applyComputedMatches(model.matches(), model.activeIndex());
        QTest::qWait(10);
        QCOMPARE(matches.count(), 0);
    }

    // The column's wiring with a real bar and editor: typing finds and scrolls, edits move the
    // highlights, a note change closes the bar.
    void barEditorAndColumnWork()
    {
        VaultEditorColumnFind find;
        MarkdownRichEditor editor;
        editor.setFindStorageSync([&find](const QString& text) { return find.syncFindStorage(text); });
        QObject::connect(&find, &VaultEditorColumnFind::navigationChanged, &editor, &MarkdownRichEditor::scrollToFindRange);
        VaultEditorFindBar bar(find.model(), [&find](const QString& q) { find.findQueryChanged(q); },
                               [&find](bool forward) { find.findNavigate(forward); });
        editor.setMarkdown(QStringLiteral("Alpha beta\nALPHA gamma alpha"));
        QTRY_COMPARE(find.editorStorageText(), editor.markdown());

        find.presentFindBar();
        QVERIFY(find.model()->visible());
        QTest::keyClicks(bar.field(), QStringLiteral("a"));
        QVERIFY(!bar.countLabel()->isVisibleTo(&bar));
        QTest::keyClicks(bar.field(), QStringLiteral("lpha"));
        QCOMPARE(bar.countLabel()->text(), QStringLiteral("1 of 3"));
        QVERIFY(bar.nextButton()->isEnabled());
        QCOMPARE(editor.textCursor().selectedText(), QStringLiteral("Alpha"));

        QTest::keyClick(bar.field(), Qt::Key_Return);
        QCOMPARE(bar.countLabel()->text(), QStringLiteral("2 of 3"));
        QCOMPARE(editor.textCursor().selectionStart(), 11);
        bar.previousButton()->click();
        bar.previousButton()->click();
        QCOMPARE(bar.countLabel()->text(), QStringLiteral("3 of 3"));
        QCOMPARE(editor.textCursor().selectionStart(), 23);

        // An edit re-runs the matching at once for painting and publishes it later.
        QTextCursor end(editor.document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral(" alpha"));
        QCOMPARE(editor.paintedFindRanges().size(), 4);
        QTRY_COMPARE(bar.countLabel()->text(), QStringLiteral("3 of 4"));
        QCOMPARE(editor.paintedActiveFindRange(), std::optional<MarkdownTextRange>(MarkdownTextRange{23, 5}));

        QTest::keyClicks(bar.field(), QStringLiteral("zz"));
        QCOMPARE(bar.countLabel()->text(), QStringLiteral("No matches"));
        QVERIFY(!bar.nextButton()->isEnabled());

        bar.doneButton()->click();
        QVERIFY(!find.model()->visible());
        QVERIFY(bar.field()->text().isEmpty());
        QCOMPARE(find.scrollToFindRange(), std::nullopt);

        find.presentFindBar();
        find.findQueryChanged(QStringLiteral("gamma"));
        QCOMPARE(find.model()->matches().size(), 1);
        find.noteSelectionApplied();
        QVERIFY(!find.model()->visible());
        QVERIFY(find.model()->query().isEmpty());
        QVERIFY(find.editorStorageText().isEmpty());
    }
};

KAVO_TEST(TestVaultEditorFindModel)
#include "TestVaultEditorFindModel.moc"
