#include "app/SourceTree.h"
#include "text/InlineMarkdown.h"
#include "text/InlineMarkdownParser.h"
#include "text/MarkdownRenderer.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextDocument>

#include <vector>

namespace {

const MarkdownColors kReplayColors{QColor(20, 20, 20), QColor(0, 90, 200), QColor(0, 0, 0, 26)};

// One row per file of tests/fixtures/fuzz/<harness>: inputs that once hurt (quadratic scans,
// unbounded blocks) or that a fuzzer found worth keeping.
void addCorpusRows(const QString& harness)
{
    QTest::addColumn<QString>("input");
    const QDir folder(sourceTreePath() + QStringLiteral("/tests/fixtures/fuzz/") + harness);
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    QVERIFY2(!names.isEmpty(), qPrintable(folder.path()));
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow(qPrintable(name)) << QString::fromUtf8(file.readAll());
    }
}

// Spans lie inside the text, and each encloses or misses the ones listed before it.
bool spansAreNested(const InlineMarkdownResult& parsed)
{
    for (qsizetype i = 0; i < parsed.spans.size(); ++i) {
        const InlineMarkdownSpan& span = parsed.spans[i];
        if (span.start < 0 || span.length < 0 || span.start + span.length > parsed.text.size())
            return false;
        for (qsizetype j = std::max<qsizetype>(0, i - 64); j < i; ++j) {
            const InlineMarkdownSpan& earlier = parsed.spans[j];
            const bool inside = earlier.start >= span.start && earlier.start + earlier.length <= span.start + span.length;
            const bool apart = earlier.start + earlier.length <= span.start || earlier.start >= span.start + span.length;
            if (!inside && !apart)
                return false;
        }
    }
    return true;
}

} // namespace

class TestMarkdownReplayCorpus : public QObject
{
    Q_OBJECT
private slots:
    void inlineMarkdown_data() { addCorpusRows(QStringLiteral("inline_markdown")); }

    void inlineMarkdown()
    {
        QFETCH(QString, input);
        const InlineMarkdownResult parsed = InlineMarkdownParser::parse(input);
        QVERIFY(parsed.text.size() <= input.size());
        QVERIFY(spansAreNested(parsed));
        // Parsing is a pure function of the text.
        QCOMPARE(InlineMarkdownParser::parse(input).text, parsed.text);
        const MarkdownStyledText styled = renderInlineMarkdown(input, QFont(), Qt::black, Qt::blue, Qt::gray);
        QCOMPARE(styled.text(), parsed.text);
        int covered = 0;
        for (const MarkdownStyledText::Run& run : styled.runs()) {
            QCOMPARE(run.start, covered);
            QVERIFY(run.length > 0);
            covered += run.length;
        }
        QCOMPARE(covered, styled.length());
    }

    void renderer_data() { addCorpusRows(QStringLiteral("markdown_renderer")); }

    void renderer()
    {
        QFETCH(QString, input);
        const MarkdownRendering rendering = renderMarkdown(input, kReplayColors);
        QVERIFY(!rendering.isEmpty());
        for (const MarkdownBlock& block : rendering.blocks)
            QVERIFY(block.text.length() <= 2 * 4096 + 2);
        const auto document = rendering.toDocument();
        document->setTextWidth(560);
        QVERIFY(document->size().height() > 0);
        QVERIFY(rendering == renderMarkdown(input, kReplayColors));
    }

    // The text arrives in pieces of growing size, as a streaming reply's does; after each the
    // incremental rendering equals a rendering from scratch.
    void incrementalUpdate_data() { addCorpusRows(QStringLiteral("markdown_update")); }

    void incrementalUpdate()
    {
        QFETCH(QString, input);
        MarkdownRenderer renderer(kReplayColors);
        qsizetype step = 1;
        for (qsizetype cut = 0; cut < input.size();) {
            cut = std::min(input.size(), cut + step);
            step = step % 700 + 37;
            renderer.update(input.left(cut));
            QVERIFY2(renderer.rendering() == renderMarkdown(input.left(cut), kReplayColors),
                     qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
        QCOMPARE(renderer.document()->toHtml(), renderMarkdown(input, kReplayColors).toDocument()->toHtml());
    }
};

KAVO_TEST(TestMarkdownReplayCorpus)
#include "TestMarkdownReplayCorpus.moc"
