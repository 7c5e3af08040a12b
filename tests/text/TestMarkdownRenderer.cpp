#include "text/MarkdownRenderer.h"
#include "text/MarkdownTable.h"
#include "support/TestRegistry.h"

#include <QRandomGenerator>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

namespace {

const MarkdownColors kColors{QColor(20, 20, 20), QColor(0, 90, 200), QColor(0, 0, 0, 26)};

MarkdownRendering render(const QString& markdown)
{
    return renderMarkdown(markdown, kColors);
}

qreal points(const MarkdownStyledText& text, int run = 0)
{
    return MarkdownFonts::points(text.runs().at(size_t(run)).format.font());
}

QString mixedMarkdown()
{
    return QStringLiteral(
        "# Plan\n\nSome **bold** text with `code` and a [link](https://example.com).\nStill the same paragraph.\n\n"
        "- first item\n- [x] done item\n  1. nested number\n\n> quoted *words*\n\n---\n"
        "| Name | Value |\n|---|:-:|\n| a | `b` |\n| c |\nAfter the table\n\n"
        "```cpp\nint main() {\n\n    return 0;\n}\n```\n\n### Tail heading\nlast ~~line~~ of ~/notes/a.md.\n");
}

} // namespace

Q_DECLARE_METATYPE(MarkdownTypeScale)

class TestMarkdownRenderer : public QObject
{
    Q_OBJECT
private slots:
    // Each streaming update lays the document out once, however many steps its edit takes
    // (cutting the changed end, writing the new blocks, scaling them to the reader's type).
    void oneLayoutPerUpdate_data()
    {
        QTest::addColumn<MarkdownTypeScale>("scale");
        QTest::newRow("default type") << MarkdownTypeScale{};
        QTest::newRow("larger type") << MarkdownTypeScale{17, 5};
    }

    void oneLayoutPerUpdate()
    {
        QFETCH(MarkdownTypeScale, scale);
        MarkdownRenderer renderer(kColors, scale);
        QTextDocument* document = renderer.document();
        document->setTextWidth(400);
        QString text = QStringLiteral("# Title\n\nA first paragraph that grows");
        renderer.update(text);
        document->documentLayout()->documentSize();
        int layouts = 0;
        int changes = 0;
        connect(document->documentLayout(), &QAbstractTextDocumentLayout::update, this, [&layouts] { ++layouts; });
        connect(document, &QTextDocument::contentsChange, this, [&changes] { ++changes; });
        const QStringList steps{QStringLiteral(" word by word"), QStringLiteral(" and **bold"), QStringLiteral("** now.\n\n- item"),
                                QStringLiteral("\n\n| a | b |\n|---|---|\n| 1 | 2 |"), QStringLiteral("\n\n```\ncode"),
                                QStringLiteral("\nmore code\n```\n\nEnd.")};
        for (const QString& step : steps) {
            layouts = 0;
            changes = 0;
            text += step;
            renderer.update(text);
            QCOMPARE(changes, 1);
            QCOMPARE(layouts, 1);
        }
        // The same document as a fresh rendering of the whole text.
        MarkdownRenderer fresh(kColors, scale);
        QCOMPARE(document->toPlainText(), fresh.update(text)->toPlainText());
    }

    void blocksAndText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("plainText");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only blank lines") << "\n  \n\t\n" << "";
        QTest::newRow("heading then text") << "# Hi\n\nSome text" << "Hi\nSome text";
        QTest::newRow("heading without space") << "#Title" << "#Title";
        QTest::newRow("lone hash") << "#" << "#";
        QTest::newRow("seven hashes") << "####### x" << "####### x";
        QTest::newRow("closing hashes stay") << "## Title ##" << "Title ##";
        QTest::newRow("rule dashes") << "---" << " \n";
        QTest::newRow("rule mixed") << "*_-" << " \n";
        QTest::newRow("spaced dashes are a bullet") << "- - -" << "\u2022  - -";
        QTest::newRow("spaced stars are a bullet") << "* * *" << "\u2022  * *";
        QTest::newRow("setext stays a paragraph") << "Title\n===" << "Title ===";
        QTest::newRow("empty task is a bullet") << "- [ ]" << "\u2022  [ ]";
        QTest::newRow("open task") << "- [ ] todo" << "\u2610  todo";
        QTest::newRow("done task") << "* [X] done" << "\u2611  done";
        QTest::newRow("paren number is text") << "1) x" << "1) x";
        QTest::newRow("numbers kept as typed") << "1. y\n3. x\n007. z" << "1. y\n3. x\n007. z";
        QTest::newRow("lines join") << "a\nb" << "a b";
        QTest::newRow("blank line splits") << "a\n\nb" << "a\nb";
        QTest::newRow("nested quote marker stays") << "> > x" << "> x";
        QTest::newRow("code keeps lines") << "```python\n  x\n\n  y\n```" << "   x\n\n  y ";
        QTest::newRow("unclosed fence shows code") << "```\nrun me" << " run me ";
        QTest::newRow("fence last line shows nothing") << "text\n```" << "text";
        QTest::newRow("table then paragraph") << "| a |\nnext" << "a\n\nnext";
        QTest::newRow("table rows on lines, cells apart") << "| a | b |\n|---|---|\n| 1 | 2 |" << "a\tb\n1\t2\n";
        QTest::newRow("crlf lines") << "# Hi\r\n\r\nbody\r\n" << "Hi\nbody";
        QTest::newRow("inline syntax removed") << "**Note:** see [the docs](https://x.y)" << "Note: see the docs";
    }

    void blocksAndText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, plainText);
        const MarkdownRendering rendering = render(markdown);
        QCOMPARE(rendering.plainText(), plainText);
        QCOMPARE(rendering.isEmpty(), plainText.isEmpty());
    }

    void headingAndBlankLineSpacing()
    {
        const MarkdownRendering rendering = render(QStringLiteral("# Hi\n\nSome text"));
        QCOMPARE(rendering.blocks.size(), size_t(2));
        const MarkdownBlock& heading = rendering.blocks[0];
        QCOMPARE(points(heading.text), 22.0);
        QCOMPARE(heading.text.runs()[0].format.fontWeight(), int(QFont::Bold));
        QCOMPARE(heading.format.bottomMargin(), 12.0);
        QCOMPARE(heading.format.lineHeight(), 4.0);
        const MarkdownBlock& body = rendering.blocks[1];
        QCOMPARE(points(body.text), 14.0);
        QCOMPARE(body.format.topMargin(), 12.0);
        QCOMPARE(body.format.bottomMargin(), 8.0);
        QCOMPARE(body.format.lineHeight(), 3.5);
        QCOMPARE(body.format.lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
    }

    void headingSizes_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("spacing");
        QTest::newRow("1") << "# a" << 22.0 << 12.0;
        QTest::newRow("2") << "## a" << 18.0 << 12.0;
        QTest::newRow("3") << "### a" << 16.0 << 8.0;
        QTest::newRow("4") << "####\ta" << 15.0 << 8.0;
        QTest::newRow("5") << "##### a" << 14.0 << 8.0;
        QTest::newRow("6") << "###### a" << 14.0 << 8.0;
    }

    void headingSizes()
    {
        QFETCH(QString, markdown);
        QFETCH(qreal, size);
        QFETCH(qreal, spacing);
        const MarkdownRendering rendering = render(markdown);
        QCOMPARE(points(rendering.blocks.at(0).text), size);
        QCOMPARE(rendering.blocks.at(0).format.bottomMargin(), spacing);
    }

    void blankLinesAddUp()
    {
        const MarkdownRendering three = render(QStringLiteral("a\n\n\n\nb"));
        QCOMPARE(three.blocks.at(1).format.topMargin(), 36.0);
        // Blank lines before the first block are not counted.
        const MarkdownRendering leading = render(QStringLiteral("\n\n\n# a"));
        QCOMPARE(leading.blocks.at(0).format.topMargin(), 0.0);
        // A code block sets its spacing before: 4 + 12 per blank line.
        const MarkdownRendering code = render(QStringLiteral("a\n\n```\nx\n```"));
        QCOMPARE(code.blocks.at(1).format.topMargin(), 16.0);
        QCOMPARE(code.blocks.at(1).format.lineHeight(), 2.0);
        QCOMPARE(code.blocks.at(1).format.bottomMargin(), 4.0);
    }

    void listIndentsAndMarkers_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<qreal>("firstLineIndent");
        QTest::addColumn<qreal>("headIndent");
        QTest::newRow("bullet") << "- a" << 0.0 << 14.0;
        QTest::newRow("bullet two spaces") << "  - a" << 16.0 << 30.0;
        QTest::newRow("numbered two spaces") << "  1. a" << 16.0 << 36.0;
        QTest::newRow("task tab") << "\t- [ ] a" << 8.0 << 22.0;
    }

    void listIndentsAndMarkers()
    {
        QFETCH(QString, markdown);
        QFETCH(qreal, firstLineIndent);
        QFETCH(qreal, headIndent);
        const QTextBlockFormat format = render(markdown).blocks.at(0).format;
        QCOMPARE(format.leftMargin(), headIndent);
        QCOMPARE(format.leftMargin() + format.textIndent(), firstLineIndent);
        QCOMPARE(format.bottomMargin(), 4.0);
    }

    void doneTaskIsStruckAndDimmed()
    {
        const MarkdownBlock block = render(QStringLiteral("- [x] done")).blocks.at(0);
        const auto& runs = block.text.runs();
        QCOMPARE(block.text.text(), QStringLiteral("\u2611  done"));
        QVERIFY(qAbs(runs.front().format.foreground().color().alphaF() - 0.55f) < 0.001f);
        QVERIFY(!runs.front().format.fontStrikeOut());
        QVERIFY(runs.back().format.fontStrikeOut());
    }

    void quoteAndRuleStyles()
    {
        const MarkdownRendering rendering = render(QStringLiteral("> > x\n\n---"));
        const MarkdownBlock& quote = rendering.blocks.at(0);
        QCOMPARE(quote.format.leftMargin(), 12.0);
        QVERIFY(qAbs(quote.text.runs()[0].format.foreground().color().alphaF() - 0.7f) < 0.001f);
        const MarkdownBlock& rule = rendering.blocks.at(1);
        QVERIFY(rule.isRule());
        QCOMPARE(rule.format.topMargin(), 12.0);
        QCOMPARE(rule.format.bottomMargin(), 8.0);
        QVERIFY(rule.text.runs()[0].format.fontStrikeOut());
        QVERIFY(qAbs(rule.text.runs()[0].format.colorProperty(MarkdownStyledText::StrikethroughColor).alphaF() - 0.3f) < 0.001f);
    }

    void codeBlockIsNotMarkdown()
    {
        const MarkdownBlock block = render(QStringLiteral("```\n**x** `y`\n```")).blocks.at(0);
        QCOMPARE(block.text.text(), QStringLiteral(" **x** `y` "));
        // The code in one run, the room drawn on either side in a run of its own, all in one style.
        QCOMPARE(block.text.runs().size(), size_t(3));
        QCOMPARE(block.text.runs()[1].length, 9);
        for (const MarkdownStyledText::Run& run : block.text.runs()) {
            const QTextCharFormat format = run.format;
            QVERIFY(format.fontFixedPitch());
            QCOMPARE(format.background().color(), kColors.codeBackground);
            QCOMPARE(MarkdownFonts::points(format.font()), 13.0);
            QCOMPARE(format.boolProperty(MarkdownStyledText::CodePadding), run.length == 1);
        }
    }

    void documentHoldsTheBlocks()
    {
        const auto document = render(mixedMarkdown()).toDocument();
        QCOMPARE(document->documentMargin(), 0.0);
        QVERIFY(document->toPlainText().startsWith(QStringLiteral("Plan\nSome bold text with code and a link. Still")));
        int tables = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (auto* table = qobject_cast<QTextTable*>(QTextCursor(block).currentTable()); table && block.position() == table->firstPosition())
                ++tables;
        }
        QCOMPARE(tables, 1);
        // A table first in the text starts the document: no empty line above it.
        const auto tableFirst = render(QStringLiteral("| a | b |\n| c | d |")).toDocument();
        tableFirst->setTextWidth(400);
        const QTextBlock opening = tableFirst->begin();
        QVERIFY(opening.text().isEmpty());
        QVERIFY(QTextCursor(opening.next()).currentTable());
        QVERIFY(tableFirst->documentLayout()->blockBoundingRect(opening).height() <= 2);
    }

    void renderingIsPure()
    {
        QCOMPARE(render(mixedMarkdown()), render(mixedMarkdown()));
        QCOMPARE(renderMarkdownAttributedString(mixedMarkdown(), kColors.text, kColors.link, kColors.codeBackground).toPlainText(),
                 render(mixedMarkdown()).toDocument()->toPlainText());
        QVERIFY(renderMarkdownAttributedString(QString(), Qt::black, Qt::blue, Qt::gray).isEmpty());
    }

    void userBubbleLinkColorIsAmber()
    {
        QCOMPARE(userBubbleLinkColor(), QColor::fromRgbF(1.0f, 0.78f, 0.45f, 1.0f));
    }

    // Growing text, rendered incrementally, always equals a fresh rendering of the same text.
    void incrementalRenderingMatchesFullRendering()
    {
        const QString full = mixedMarkdown();
        MarkdownRenderer renderer(kColors);
        for (quint32 seed : {7u, 11u, 23u}) {
            renderer.update(QString());
            QRandomGenerator random(seed);
            int cut = 0;
            while (cut < full.size()) {
                cut = std::min<int>(int(full.size()), cut + 1 + int(random.bounded(9)));
                const QString prefix = full.left(cut);
                QTextDocument* document = renderer.update(prefix);
                const MarkdownRendering expected = render(prefix);
                QVERIFY2(renderer.rendering() == expected, qPrintable(QStringLiteral("cut at %1").arg(cut)));
                const auto fresh = expected.toDocument();
                QCOMPARE(document->toHtml(), fresh->toHtml());
            }
        }
        // Edits in the middle and shrinking text too.
        QString edited = full;
        edited.replace(QStringLiteral("first item"), QStringLiteral("1st"));
        renderer.update(edited);
        QCOMPARE(renderer.document()->toHtml(), render(edited).toDocument()->toHtml());
        renderer.update(QStringLiteral("| x |"));
        QCOMPARE(renderer.document()->toHtml(), render(QStringLiteral("| x |")).toDocument()->toHtml());
        renderer.update(QString());
        QVERIFY(renderer.document()->isEmpty());
    }

    void incrementalRenderingOfRandomText()
    {
        const QStringList pool{QStringLiteral("# h"), QStringLiteral("- a"), QStringLiteral("  1. b"),
                               QStringLiteral("| a | b |"), QStringLiteral("|---|---|"), QStringLiteral("```"),
                               QStringLiteral("code"), QString(), QStringLiteral("> q"), QStringLiteral("---"),
                               QStringLiteral("text *em* `c`"), QStringLiteral("- [x] t"), QStringLiteral("|x|")};
        QRandomGenerator random(99);
        for (int round = 0; round < 30; ++round) {
            QStringList lines;
            for (int i = 0; i < 30; ++i)
                lines.append(pool[int(random.bounded(pool.size()))]);
            const QString full = lines.join(QLatin1Char('\n'));
            MarkdownRenderer renderer(kColors);
            for (int cut = 0; cut < full.size();) {
                cut = std::min<int>(int(full.size()), cut + 1 + int(random.bounded(6)));
                renderer.update(full.left(cut));
                QVERIFY2(renderer.rendering() == render(full.left(cut)), qPrintable(full.left(cut)));
            }
            QCOMPARE(renderer.document()->toHtml(), render(full).toDocument()->toHtml());
        }
    }

    // A table longer than a row group, streamed a few characters at a time with separator rows,
    // short and wide rows among its lines, renders as the whole text rendered at once.
    void incrementalRenderingOfLongTables_data()
    {
        QTest::addColumn<MarkdownTypeScale>("scale");
        QTest::newRow("default type") << MarkdownTypeScale{};
        QTest::newRow("larger type") << MarkdownTypeScale{17, 5};
    }

    void incrementalRenderingOfLongTables()
    {
        QFETCH(MarkdownTypeScale, scale);
        const QStringList pool{QStringLiteral("| a | b |"), QStringLiteral("|---|---|"), QStringLiteral("| c |"),
                               QStringLiteral("| d | e | f |"), QStringLiteral("| **g** | `h` |")};
        QRandomGenerator random(5);
        for (int round = 0; round < 4; ++round) {
            QStringList lines{QStringLiteral("intro")};
            for (int i = 0; i < 3 * kMarkdownTableGroupLines; ++i)
                lines.append(pool[int(random.bounded(i < 2 ? 2 : pool.size()))]);
            lines.append(QStringLiteral("after"));
            const QString full = lines.join(QLatin1Char('\n'));
            MarkdownRenderer renderer(kColors, scale);
            for (int cut = 0; cut < full.size();) {
                cut = std::min<int>(int(full.size()), cut + 1 + int(random.bounded(40)));
                renderer.update(full.left(cut));
                QVERIFY2(renderer.rendering() == render(full.left(cut)), qPrintable(QString::number(cut)));
            }
            QCOMPARE(renderer.document()->toHtml(), MarkdownRenderer(kColors, scale).update(full)->toHtml());
            // An edit inside an earlier group.
            QString edited = full;
            edited.insert(full.indexOf(QLatin1Char('\n'), full.size() / 3) + 1, QStringLiteral("plain\n"));
            renderer.update(edited);
            QVERIFY(renderer.rendering() == render(edited));
            QCOMPARE(renderer.document()->toHtml(), MarkdownRenderer(kColors, scale).update(edited)->toHtml());
        }
    }

    // A row added to a long table rewrites only the table's last group of rows.
    void growingTableRewritesOnlyItsLastRows()
    {
        QString text = QStringLiteral("| Name | Size |\n|---|---|\n");
        for (int i = 0; i < 10 * kMarkdownTableGroupLines; ++i)
            text += QStringLiteral("| file-%1 | %2 KB |\n").arg(i).arg(i % 97);
        MarkdownRenderer renderer(kColors);
        QTextDocument* document = renderer.update(text);
        document->setTextWidth(400);
        document->documentLayout()->documentSize();
        const int before = document->characterCount();
        int firstChanged = -1;
        connect(document, &QTextDocument::contentsChange, this,
                [&firstChanged](int position, int, int) { firstChanged = position; });
        text += QStringLiteral("| one more | 1 KB |\n");
        renderer.update(text);
        QVERIFY(firstChanged >= 0);
        QVERIFY2(firstChanged > before * 8 / 10, qPrintable(QStringLiteral("%1 of %2").arg(firstChanged).arg(before)));
    }

    void scaledRendererScalesOnlyNewBlocksOnce()
    {
        const MarkdownTypeScale scale{16, 3.5};
        MarkdownRenderer renderer(kColors, scale);
        renderer.update(QStringLiteral("# A\n\nbody"));
        renderer.update(QStringLiteral("# A\n\nbody text\n\n- item"));
        const auto fresh = render(QStringLiteral("# A\n\nbody text\n\n- item")).toDocument();
        scaleRenderedText(*fresh, scale);
        QCOMPARE(renderer.document()->toHtml(), fresh->toHtml());
        QTextBlock heading = renderer.document()->begin();
        QCOMPARE(MarkdownFonts::points(heading.begin().fragment().charFormat().font()), 25.14);
    }
};

KAVO_TEST(TestMarkdownRenderer)
#include "TestMarkdownRenderer.moc"
