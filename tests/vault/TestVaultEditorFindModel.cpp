#include "vault/MarkdownRichEditor.h"
#include "vault/VaultEditorColumnFind.h"
#include "vault/VaultEditorFindBar.h"
#include "vault/VaultEditorFindModel.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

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
