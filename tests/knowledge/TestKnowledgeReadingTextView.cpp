#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeReadingText.h"
#include "knowledge/KnowledgeReadingTextView.h"
#include "knowledge/KnowledgeSourceEditor.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTest>
#include <QVBoxLayout>

// The reader text view: content replaced only when it changes, targets, restores, throttled
// scroll reports with a trailing one, find keys passed on, and the source editor.
class TestKnowledgeReadingTextView : public QObject
{
    Q_OBJECT
private:
    static QString longText()
    {
        QStringList paragraphs{QStringLiteral("RIVER DELTAS")};
        for (int i = 0; i < 80; ++i)
            paragraphs.append(QStringLiteral("Paragraph %1 tells how the river carries silt to the sea and builds land.^%1^").arg(i));
        return paragraphs.join(QStringLiteral("\n\n"));
    }

    static KnowledgeReadingBuildResult built(const QString& text, double size = 14,
                                             KnowledgeReaderFontChoice font = KnowledgeReaderFontChoice::system,
                                             const QList<KnowledgeReaderFindMatch>& matches = {},
                                             std::optional<qsizetype> active = std::nullopt)
    {
        return KnowledgeReadingText::build(text, font, KnowledgeReaderLineSpacing::standard, Qt::black, Qt::gray, 0, size,
                                           matches, active);
    }

    struct ReaderHarness
    {
        QWidget window;
        KnowledgeReadingTextViewCoordinator coordinator;
        KnowledgeReaderTextView* view = nullptr;
        QList<double> reports;
        int targetsApplied = 0;

        KnowledgeReadingTextView value(const KnowledgeReadingBuildResult& result)
        {
            KnowledgeReadingTextView value;
            value.attributedString = result.attributed;
            value.onScrollPositionChange = [this](double fraction) { reports.append(fraction); };
            value.onScrollTargetApplied = [this] { ++targetsApplied; };
            return value;
        }

        void show(const KnowledgeReadingBuildResult& result)
        {
            auto* layout = new QVBoxLayout(&window);
            view = coordinator.makeView(value(result), &window);
            layout->addWidget(view);
            window.resize(480, 360);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
    };

private slots:
    void contentIsReplacedOnlyWhenItChanges()
    {
        ReaderHarness reader;
        const KnowledgeReadingBuildResult first = built(longText());
        reader.show(first);
        QCOMPARE(reader.coordinator.contentApplyCount(), 1);
        QCOMPARE(reader.view->toPlainText().size(), first.visiblePlainText.size());
        reader.coordinator.update(reader.value(first));
        QCOMPARE(reader.coordinator.contentApplyCount(), 1);
        // Same words, another size: replaced.
        reader.coordinator.update(reader.value(built(longText(), 18)));
        QCOMPARE(reader.coordinator.contentApplyCount(), 2);
        // New find highlights reach the view without a new layout; those in sight are drawn.
        const QList<KnowledgeReaderFindMatch> matches = KnowledgeReadingText::findMatches(first.visiblePlainText, "silt");
        reader.coordinator.update(reader.value(built(longText(), 18, KnowledgeReaderFontChoice::system, matches, 3)));
        QCOMPARE(reader.coordinator.contentApplyCount(), 2);
        QCOMPARE(reader.coordinator.findMarkCount(), matches.size());
        QVERIFY(reader.view->extraSelections().size() > 3);
        QVERIFY(reader.view->extraSelections().size() < matches.size());
        QCOMPARE(reader.view->extraSelections().at(3).cursor.selectionStart(), int(matches.at(3).visibleRange.start));
        QCOMPARE(reader.view->extraSelections().at(3).format.background().color().alphaF(), 0.55f);
        QCOMPARE(qRound(reader.view->extraSelections().at(2).format.background().color().alphaF() * 100), 25);
        // An empty text still makes an empty view.
        reader.coordinator.update(reader.value(built(QString())));
        QVERIFY(reader.view->toPlainText().isEmpty());
        QVERIFY(reader.view->extraSelections().isEmpty());
    }

    void appendedChunkShowsWhatAFullBuildShows_data()
    {
        QTest::addColumn<double>("share");
        QTest::addColumn<bool>("appended");
        QTest::newRow("inside a paragraph") << 0.5 << true;
        // A style that runs past the last paragraph break is laid again from the start.
        QTest::newRow("inside a footnote mark") << 0.0 << false;
        // Appended after a short first part: the view keeps its place through the edit too.
        QTest::newRow("near the start") << 0.05 << true;
    }
    void appendedChunkShowsWhatAFullBuildShows()
    {
        QFETCH(double, share);
        QFETCH(bool, appended);
        const QString text = QStringLiteral("# Delta notes\n\n") + longText();
        qsizetype cut = qsizetype(double(text.size()) * share);
        if (cut == 0)
            cut = text.indexOf(u'^', text.size() / 3) + 2; // between a mark's digits
        ReaderHarness chunked;
        chunked.show(built(text.left(cut)));
        chunked.view->verticalScrollBar()->setValue(chunked.view->verticalScrollBar()->maximum() / 2);
        const int place = chunked.view->verticalScrollBar()->value();
        chunked.coordinator.update(chunked.value(built(text)));
        QCOMPARE(chunked.coordinator.contentApplyCount(), 2);
        // The reader keeps its place while the rest arrives.
        QCOMPARE(chunked.view->verticalScrollBar()->value(), appended ? place : 0);

        ReaderHarness whole;
        whole.show(built(text));
        QCOMPARE(chunked.view->document()->toHtml(), whole.view->document()->toHtml());
        // Once what lies below the view is laid out on later turns, it measures the same too.
        QTRY_COMPARE(chunked.coordinator.pendingLayoutLength(), qsizetype(0));
        QCOMPARE(chunked.view->document()->size(), whole.view->document()->size());
    }

    // Thousands of matches cost a screenful: only the matches in and near sight are selections,
    // and scrolling brings the marks along.
    void marksFollowWhatIsInSight()
    {
        ReaderHarness reader;
        const QString text = longText();
        const KnowledgeReadingBuildResult result = built(text);
        reader.show(result);
        const QList<KnowledgeReaderFindMatch> matches = KnowledgeReadingText::findMatches(result.visiblePlainText, "river");
        KnowledgeReadingTextView value = reader.value(result);
        for (const KnowledgeReaderFindMatch& match : matches)
            value.findMarks.append(match.visibleRange);
        value.activeFindMark = matches.size() - 1;
        reader.coordinator.update(value);
        const auto markedInSight = [&reader] {
            QScrollBar* bar = reader.view->verticalScrollBar();
            const int height = reader.view->viewport()->height();
            QAbstractTextDocumentLayout* layout = reader.view->document()->documentLayout();
            for (const QTextEdit::ExtraSelection& selection : reader.view->extraSelections()) {
                const QTextBlock block = reader.view->document()->findBlock(selection.cursor.selectionStart());
                const QRectF rect = layout->blockBoundingRect(block);
                if (rect.bottom() < bar->value() - height || rect.top() > bar->value() + 2 * height)
                    return false;
            }
            return !reader.view->extraSelections().isEmpty();
        };
        QVERIFY(markedInSight());
        QVERIFY(reader.view->extraSelections().size() < matches.size());
        QCOMPARE(reader.view->extraSelections().first().cursor.selectionStart(), int(matches.first().visibleRange.start));
        QScrollBar* bar = reader.view->verticalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(markedInSight());
        const QTextEdit::ExtraSelection last = reader.view->extraSelections().last();
        QCOMPARE(last.cursor.selectionStart(), int(matches.last().visibleRange.start));
        QCOMPARE(last.format.background().color().alphaF(), 0.55f);
        // Moving the active match restyles two marks and lays nothing out.
        const int applied = reader.coordinator.contentApplyCount();
        value.activeFindMark = matches.size() - 2;
        reader.coordinator.update(value);
        QCOMPARE(qRound(reader.view->extraSelections().last().format.background().color().alphaF() * 100), 25);
        QCOMPARE(reader.coordinator.contentApplyCount(), applied);
        value.findMarks.clear();
        reader.coordinator.update(value);
        QVERIFY(reader.view->extraSelections().isEmpty());
    }

    // A text that grew under one stamp lays in only what follows its settled part, and shows
    // what a fresh view of the whole text shows.
    void stampedTextGrowsInPlace_data()
    {
        QTest::addColumn<double>("share");
        QTest::newRow("inside a paragraph") << 0.5;
        QTest::newRow("inside a footnote mark") << 0.0;
        QTest::newRow("near the start") << 0.05;
    }
    void stampedTextGrowsInPlace()
    {
        QFETCH(double, share);
        const QString text = QStringLiteral("# Delta notes\n\n") + longText();
        qsizetype cut = qsizetype(double(text.size()) * share);
        if (cut == 0)
            cut = text.indexOf(u'^', text.size() / 3) + 2;
        KnowledgeReadingText::GrowingBuild growing(false, KnowledgeReaderFontChoice::system,
                                                   KnowledgeReaderLineSpacing::standard, Qt::black, Qt::gray, 0, 14);
        const auto stamped = [&growing](ReaderHarness& harness) {
            KnowledgeReadingTextView value = harness.value(growing.result());
            value.contentStamp = KnowledgeStyledTextStamp{7, growing.result().attributed.text.size(), growing.settledLength()};
            return value;
        };
        ReaderHarness chunked;
        growing.update(text.left(cut));
        auto* layout = new QVBoxLayout(&chunked.window);
        chunked.view = chunked.coordinator.makeView(stamped(chunked), &chunked.window);
        layout->addWidget(chunked.view);
        chunked.window.resize(480, 360);
        chunked.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chunked.window));
        chunked.view->verticalScrollBar()->setValue(chunked.view->verticalScrollBar()->maximum() / 2);
        const int place = chunked.view->verticalScrollBar()->value();
        const QTextBlock kept = chunked.view->document()->firstBlock();
        QVERIFY(growing.update(text));
        chunked.coordinator.update(stamped(chunked));
        QCOMPARE(chunked.coordinator.contentApplyCount(), 2);
        // Laid in at the end: the first paragraph is the same block, and the place is kept.
        QCOMPARE(chunked.view->document()->firstBlock(), kept);
        QCOMPARE(chunked.view->verticalScrollBar()->value(), place);
        // The same stamp again changes nothing.
        chunked.coordinator.update(stamped(chunked));
        QCOMPARE(chunked.coordinator.contentApplyCount(), 2);

        ReaderHarness whole;
        whole.show(built(text));
        QCOMPARE(chunked.view->document()->toHtml(), whole.view->document()->toHtml());
        // Once what lies below the view is laid out on later turns, it measures the same too.
        QTRY_COMPARE(chunked.coordinator.pendingLayoutLength(), qsizetype(0));
        QCOMPARE(chunked.view->document()->size(), whole.view->document()->size());
    }

    void targetsScrollOncePerContent()
    {
        ReaderHarness reader;
        const KnowledgeReadingBuildResult result = built(longText());
        reader.show(result);
        KnowledgeReadingTextView value = reader.value(result);
        const KnowledgeReadingBlock& block = result.blocks.at(60);
        value.scrollToRange = KnowledgeReadingTextView::attributedRange(block, result.visibleToAttributed);
        QVERIFY(value.scrollToRange);
        reader.coordinator.update(value);
        QScrollBar* bar = reader.view->verticalScrollBar();
        QVERIFY(bar->value() > 0);
        QTRY_COMPARE(reader.targetsApplied, 1);
        // Scrolled away and given the same target: nothing moves, but it is still acknowledged.
        bar->setValue(0);
        reader.coordinator.update(value);
        QCOMPARE(bar->value(), 0);
        QTRY_COMPARE(reader.targetsApplied, 2);
        // Let go by the owner and chosen again: scrolled to again.
        KnowledgeReadingTextView cleared = value;
        cleared.scrollToRange.reset();
        reader.coordinator.update(cleared);
        reader.coordinator.update(value);
        QVERIFY(bar->value() > 0);
        bar->setValue(0);
        // New content: the same target is scrolled to again.
        value.attributedString = built(longText(), 15).attributed;
        reader.coordinator.update(value);
        QVERIFY(bar->value() > 0);
        // A target of length 0 is ignored and the restore runs instead.
        value.scrollToRange = KnowledgeCharacterRange{5, 5};
        value.scrollRestoreNonce = 4;
        value.scrollRestoreFraction = 0;
        bar->setValue(0);
        reader.coordinator.update(value);
        QCOMPARE(bar->value(), 0);
        value.scrollRestoreFraction = 0.5;
        reader.coordinator.update(value);
        QCOMPARE(bar->value(), qRound(bar->maximum() * 0.5));
        bar->setValue(0);
        reader.coordinator.update(value);
        QCOMPARE(bar->value(), 0); // the same nonce is applied once
    }

    void scrollReportsAreThrottledWithATrailingReport()
    {
        ReaderHarness reader;
        reader.show(built(longText()));
        QScrollBar* bar = reader.view->verticalScrollBar();
        bar->setValue(bar->maximum() / 10);
        QCOMPARE(reader.reports.size(), 1);
        bar->setValue(bar->maximum() / 5);
        bar->setValue(bar->maximum() / 2);
        QCOMPARE(reader.reports.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(reader.reports.size(), 2, 5000);
        QCOMPARE(reader.reports.last(), reader.coordinator.currentFraction());
    }

    void attributedRangeOfBlocks_data()
    {
        QTest::addColumn<QList<qsizetype>>("table");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        QTest::addColumn<int>("location");
        QTest::addColumn<int>("length");
        const QList<qsizetype> even{0, 1, 3, 4, 6, 7, 9, 10, 12, 13};
        QTest::newRow("inside") << even << 2 << 5 << 3 << 4;
        QTest::newRow("wide") << QList<qsizetype>{0, 1, 3, 4, 6, 8} << 2 << 5 << 3 << 5;
        QTest::newRow("past-end") << even << 8 << 20 << 12 << 2;
        QTest::newRow("empty-block") << even << 3 << 3 << 4 << 1;
        QTest::newRow("outside") << even << 10 << 12 << -1 << 0;
        QTest::newRow("ends-at-zero") << even << 0 << 0 << -1 << 0;
        QTest::newRow("empty-table") << QList<qsizetype>{} << 0 << 2 << -1 << 0;
    }

    void attributedRangeOfBlocks()
    {
        QFETCH(QList<qsizetype>, table);
        QFETCH(int, lower);
        QFETCH(int, upper);
        QFETCH(int, location);
        QFETCH(int, length);
        KnowledgeReadingBlock block;
        block.visibleRange = {lower, upper};
        const std::optional<KnowledgeCharacterRange> range = KnowledgeReadingTextView::attributedRange(block, table);
        QCOMPARE(range.has_value(), location >= 0);
        if (range) {
            QCOMPARE(range->start, location);
            QCOMPARE(range->length(), length);
        }
    }

    void findKeysPassThrough()
    {
        KnowledgeReaderTextView view;
        view.setPlainText(QStringLiteral("some text"));
        for (const auto& [key, modifiers] : QList<std::pair<int, Qt::KeyboardModifiers>>{
                 {Qt::Key_F, Qt::ControlModifier}, {Qt::Key_G, Qt::ControlModifier},
                 {Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier}}) {
            QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
            QApplication::sendEvent(&view, &override);
            QVERIFY(!override.isAccepted());
            QKeyEvent press(QEvent::KeyPress, key, modifiers);
            QApplication::sendEvent(&view, &press);
            QVERIFY(!press.isAccepted());
        }
    }

    void sourceEditor()
    {
        KnowledgeSourceEditor editor;
        QStringList changes;
        editor.setOnTextChange([&changes](const QString& text) { changes.append(text); });
        editor.update(QStringLiteral("abc"), 8, true);
        QCOMPARE(editor.font().pointSizeF(), 11.0);
        QVERIFY(changes.isEmpty());
        editor.update(QStringLiteral("abc"), 60, true);
        QCOMPARE(editor.font().pointSizeF(), 48.0);
        editor.moveCursor(QTextCursor::End);
        QTest::keyClick(&editor, Qt::Key_D);
        QCOMPARE(changes, QStringList{QStringLiteral("abcd")});
        QCOMPARE(editor.boundText(), QStringLiteral("abcd"));
        editor.update(QStringLiteral("xyz"), 13, false);
        QCOMPARE(editor.toPlainText(), QStringLiteral("xyz"));
        QVERIFY(editor.isReadOnly());
        QCOMPARE(changes.size(), 1);
    }

    void renders_data() { addAppearanceRows(); }

    void renders()
    {
        const RowAppearance appearance;
        const KavoTheme theme = ThemeLookup::currentTheme();
        const QString text = QStringLiteral(
            "## The River Delta\n\nDeltas form where a river meets still water and drops its load;\n\nthe "
            "**silt** spreads in *fans* and `channels` shift.^1^\n\n> A quoted line of a field note.\n\n"
            "Salt marsh, reed bed\nmud flat at low tide\nherons wait in the shallows\n\n    let x = delta();\n    x.grow();");
        struct Shot { KnowledgeReaderFontChoice font; double scale; KnowledgeReaderLineSpacing spacing; const char* name; };
        for (const Shot& shot : {Shot{KnowledgeReaderFontChoice::system, 0, KnowledgeReaderLineSpacing::standard, "system"},
                                 Shot{KnowledgeReaderFontChoice::charter, 4, KnowledgeReaderLineSpacing::relaxed, "charter"},
                                 Shot{KnowledgeReaderFontChoice::menlo, -2, KnowledgeReaderLineSpacing::compact, "menlo"}}) {
            const QList<KnowledgeReaderFindMatch> matches = KnowledgeReadingText::findMatches(
                built(text).visiblePlainText, QStringLiteral("delta"));
            const KnowledgeReadingBuildResult result = KnowledgeReadingText::build(
                text, shot.font, shot.spacing, theme.ink.primary, theme.ink.secondary, shot.scale, 14, matches, 0);
            ReaderHarness reader;
            setPaletteColor(&reader.window, QPalette::Window, theme.surface.canvas);
            reader.window.setAutoFillBackground(true);
            reader.show(result);
            QVERIFY(reader.window.grab().save(
                shotPath(QStringLiteral("knowledge-reader-%1-%2").arg(QLatin1String(shot.name), appearance.suffix()))));
        }
    }
};

KAVO_TEST(TestKnowledgeReadingTextView)
#include "TestKnowledgeReadingTextView.moc"
