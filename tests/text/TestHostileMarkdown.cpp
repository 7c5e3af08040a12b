#include "text/InlineMarkdown.h"
#include "text/InlineMarkdownParser.h"
#include "text/MarkdownRenderer.h"
#include "text/MarkdownRendering.h"
#include "text/MarkdownStyledText.h"
#include "support/HostileMarkdownText.h"
#include "support/TestRegistry.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextDocument>

#include <vector>

namespace {

const MarkdownColors kHostileColors{QColor(20, 20, 20), QColor(0, 90, 200), QColor(0, 0, 0, 26)};

} // namespace

class TestHostileMarkdown : public QObject
{
    Q_OBJECT
private slots:
    // Inputs that took seconds when some scans went to the end of the text for every opener
    // (bench/kavo_bench_hostile_text measures them against their budgets).
    void inlineMarkdownIsLinear_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<int>("expectedSpans");
        const QString aaa = QStringLiteral("a").repeated(100000);
        QTest::newRow("entity openers") << QStringLiteral("&#").repeated(100000) << QStringLiteral("&#").repeated(100000) << 0;
        QTest::newRow("emphasis pairs") << QStringLiteral("*a").repeated(100000) << aaa << 50000;
        QTest::newRow("autolink openers") << QStringLiteral("<a").repeated(100000) << QStringLiteral("<a").repeated(100000) << 0;
        QTest::newRow("unclosed code runs") << QStringLiteral("`a``b").repeated(40000) << QString() << -1;
        QTest::newRow("link brackets") << QStringLiteral("[").repeated(100000) + QStringLiteral("[a](u)").repeated(16000)
                                       << QStringLiteral("[").repeated(100000) + QStringLiteral("a").repeated(16000) << 16000;
        QTest::newRow("image brackets") << QStringLiteral("![").repeated(50000) + QStringLiteral("[a](u)").repeated(16000)
                                        << QStringLiteral("![").repeated(50000) + QStringLiteral("a").repeated(16000) << 16000;
        QTest::newRow("nested emphasis") << QStringLiteral("*a ").repeated(33000) + QStringLiteral("a* ").repeated(33000)
                                         << QString() << 33000;
        QTest::newRow("unmatched closers") << QStringLiteral("a* ").repeated(66000) << QStringLiteral("a* ").repeated(66000) << 0;
        QTest::newRow("random") << randomMarkdownText(200000, 35) << QString() << -1;
    }

    void inlineMarkdownIsLinear()
    {
        QFETCH(QString, source);
        QFETCH(QString, expectedText);
        QFETCH(int, expectedSpans);
        const InlineMarkdownResult parsed = InlineMarkdownParser::parse(source);
        if (!expectedText.isNull())
            QCOMPARE(parsed.text, expectedText);
        if (expectedSpans >= 0)
            QCOMPARE(parsed.spans.size(), expectedSpans);
        for (const InlineMarkdownSpan& span : parsed.spans) {
            QVERIFY(span.start >= 0 && span.length >= 0);
            QVERIFY(span.start + span.length <= parsed.text.size());
        }

        const MarkdownStyledText styled = renderInlineMarkdown(source, QFont(), Qt::black, Qt::blue, Qt::gray);
        QCOMPARE(styled.text(), parsed.text);
        int covered = 0;
        for (const MarkdownStyledText::Run& run : styled.runs()) {
            QCOMPARE(run.start, covered);
            covered += run.length;
        }
        QCOMPARE(covered, styled.length());
    }

    // A long run of paired delimiters renders as letters that take turns: one marked, one plain.
    void pairedDelimiterRunsRenderInTurns_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<int>("mark");
        QTest::newRow("emphasis") << QStringLiteral("*a") << int(MarkdownStyledText::Emphasis);
        QTest::newRow("strong") << QStringLiteral("**a") << int(MarkdownStyledText::Strong);
        QTest::newRow("strikethrough") << QStringLiteral("~~a") << int(MarkdownStyledText::Strikethrough);
    }

    void pairedDelimiterRunsRenderInTurns()
    {
        QFETCH(QString, piece);
        QFETCH(int, mark);
        constexpr int kLetters = 60000;
        const MarkdownStyledText styled =
            renderInlineMarkdown(piece.repeated(kLetters), QFont(), Qt::black, Qt::blue, Qt::gray);
        QCOMPARE(styled.text(), QStringLiteral("a").repeated(kLetters));
        QCOMPARE(int(styled.runs().size()), kLetters);
        for (int i = 0; i < kLetters; ++i) {
            const MarkdownStyledText::Run& run = styled.runs()[size_t(i)];
            QCOMPARE(run.start, i);
            QCOMPARE(run.length, 1);
            QCOMPARE(run.format.intProperty(MarkdownStyledText::InlineMarks), i % 2 == 0 ? mark : 0);
            if (mark == MarkdownStyledText::Emphasis)
                QCOMPARE(run.format.fontItalic(), i % 2 == 0);
            else if (mark == MarkdownStyledText::Strong)
                QCOMPARE(run.format.fontWeight(), i % 2 == 0 ? int(QFont::Bold) : int(QFont::Normal));
            else
                QCOMPARE(run.format.fontStrikeOut(), i % 2 == 0);
        }
    }

    // The fast styling gives each stretch what styling span after span gives it.
    void nestedSpansStyleAsBefore()
    {
        const MarkdownStyledText styled = renderInlineMarkdown(
            QStringLiteral("***a*** **b *c `d` e* f** [g *h* <http://x>](u) ~~i~~"), QFont(), Qt::black, Qt::blue, Qt::gray);
        QCOMPARE(styled.text(), QStringLiteral("a b c d e f g h http://x i"));
        const auto formatAt = [&styled](int position) {
            for (const MarkdownStyledText::Run& run : styled.runs()) {
                if (position >= run.start && position < run.start + run.length)
                    return run.format;
            }
            return QTextCharFormat();
        };
        const int marks = MarkdownStyledText::InlineMarks;
        QCOMPARE(formatAt(0).intProperty(marks), MarkdownStyledText::Emphasis | MarkdownStyledText::Strong);
        QCOMPARE(formatAt(0).fontWeight(), int(QFont::Bold));
        QVERIFY(formatAt(0).fontItalic());
        QCOMPARE(formatAt(6).intProperty(marks), MarkdownStyledText::Emphasis | MarkdownStyledText::Strong | MarkdownStyledText::Code);
        QVERIFY(formatAt(6).fontFixedPitch());
        QVERIFY(formatAt(6).fontItalic());
        QCOMPARE(formatAt(6).fontWeight(), int(QFont::Normal));
        // The autolink inside the link text takes the outer link's target.
        QCOMPARE(formatAt(16).anchorHref(), QStringLiteral("u"));
        QCOMPARE(formatAt(14).anchorHref(), QStringLiteral("u"));
        QVERIFY(formatAt(14).fontItalic());
        QVERIFY(formatAt(25).fontStrikeOut());
        QVERIFY(!formatAt(1).isAnchor());
    }

    // A paragraph or code block of any length is laid out in blocks of bounded length, the
    // same whether rendered at once or while it grows.
    void longBlocksAreCut_data()
    {
        QTest::addColumn<QString>("markdown");
        QString words;
        for (int i = 0; words.size() < 30000; ++i)
            words += QStringLiteral("word%1 *em* ").arg(i);
        QString lines;
        for (int i = 0; lines.size() < 30000; ++i)
            lines += QStringLiteral("line %1 of a long paragraph\n").arg(i);
        QString code = QStringLiteral("intro\n\n```\n");
        for (int i = 0; code.size() < 30000; ++i)
            code += QStringLiteral("let value%1 = compute(%1);\n").arg(i);
        code += QStringLiteral("```\nafter the code\n");
        QTest::newRow("one long line") << words.trimmed();
        QTest::newRow("many lines") << lines;
        QTest::newRow("long code") << code;
        QTest::newRow("no white space") << QStringLiteral("x").repeated(20000) + QStringLiteral(" tail");
        QTest::newRow("heading after a cut") << words.left(9000) + QStringLiteral("\n# Title\n") + words.left(5000);
        QTest::newRow("many styled runs") << QStringLiteral("*a").repeated(5000) + QStringLiteral(" and **b**").repeated(300);
    }

    void longBlocksAreCut()
    {
        QFETCH(QString, markdown);
        const MarkdownRendering full = renderMarkdown(markdown, kHostileColors);
        QVERIFY(full.blocks.size() > 2);
        for (const MarkdownBlock& block : full.blocks)
            QVERIFY2(block.text.length() <= 2 * 4096 + 2, qPrintable(QString::number(block.text.length())));

        MarkdownRenderer renderer(kHostileColors);
        QRandomGenerator random(3);
        for (qsizetype cut = 0; cut < markdown.size();) {
            cut = std::min<qsizetype>(markdown.size(), cut + 1 + random.bounded(900));
            renderer.update(markdown.left(cut));
            QVERIFY2(renderer.rendering() == renderMarkdown(markdown.left(cut), kHostileColors),
                     qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
        QCOMPARE(renderer.document()->toHtml(), full.toDocument()->toHtml());
        // An edit inside an earlier block renders as from scratch.
        QString edited = markdown;
        edited[100] = QLatin1Char('#');
        renderer.update(edited);
        QVERIFY(renderer.rendering() == renderMarkdown(edited, kHostileColors));
    }

    // A paragraph of many styled runs is laid out as blocks of a bounded number of runs, each
    // character keeping the format it has in the paragraph rendered whole.
    void manyRunsAreCutKeepingFormats_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<int>("mark");
        QTest::newRow("emphasis") << QStringLiteral("*a") << QStringLiteral("a") << int(MarkdownStyledText::Emphasis);
        QTest::newRow("strong") << QStringLiteral("**ab") << QStringLiteral("ab") << int(MarkdownStyledText::Strong);
    }

    // Pieces are marked and plain by turns.
    void manyRunsAreCutKeepingFormats()
    {
        QFETCH(QString, piece);
        QFETCH(QString, letters);
        QFETCH(int, mark);
        constexpr int kPieces = 60000;
        const int kLetters = kPieces * int(letters.size());
        const MarkdownRendering rendering = renderMarkdown(piece.repeated(kPieces), kHostileColors);
        QString joined;
        std::vector<int> marks;
        for (size_t i = 0; i < rendering.blocks.size(); ++i) {
            const MarkdownBlock& block = rendering.blocks[i];
            QVERIFY2(block.text.runs().size() <= 512, qPrintable(QString::number(block.text.runs().size())));
            QCOMPARE(block.format.boolProperty(MarkdownStyledText::LineContinues), i + 1 < rendering.blocks.size());
            QCOMPARE(block.format.bottomMargin(), i + 1 < rendering.blocks.size() ? 0.0 : 8.0);
            joined += block.text.text();
            for (const MarkdownStyledText::Run& run : block.text.runs())
                marks.insert(marks.end(), size_t(run.length), run.format.intProperty(MarkdownStyledText::InlineMarks));
        }
        QCOMPARE(joined, letters.repeated(kPieces));
        QCOMPARE(int(marks.size()), kLetters);
        for (int i = 0; i < kLetters; ++i)
            QCOMPARE(marks[size_t(i)], (i / int(letters.size())) % 2 == 0 ? mark : 0);
    }

    // A paragraph cut into blocks reads as one: no gap between its blocks.
    void cutParagraphHasNoGaps()
    {
        const MarkdownRendering rendering = renderMarkdown(QStringLiteral("words ").repeated(3000).trimmed(), kHostileColors);
        QVERIFY(rendering.blocks.size() >= 4);
        for (size_t i = 0; i + 1 < rendering.blocks.size(); ++i)
            QCOMPARE(rendering.blocks[i].format.bottomMargin(), 0.0);
        QCOMPARE(rendering.blocks.back().format.bottomMargin(), 8.0);
        QString joined;
        for (const MarkdownBlock& block : rendering.blocks)
            joined += block.text.text();
        QCOMPARE(joined.size(), QStringLiteral("words ").repeated(3000).trimmed().size());
    }
};

KAVO_TEST(TestHostileMarkdown)
#include "TestHostileMarkdown.moc"
