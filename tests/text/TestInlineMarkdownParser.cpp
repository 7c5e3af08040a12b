#include "text/InlineMarkdownParser.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <QRandomGenerator>

#include <algorithm>

namespace {

QString tagName(InlineMarkdownSpan::Kind kind)
{
    switch (kind) {
    case InlineMarkdownSpan::Kind::Emphasis:
        return QStringLiteral("em");
    case InlineMarkdownSpan::Kind::Strong:
        return QStringLiteral("strong");
    case InlineMarkdownSpan::Kind::Strikethrough:
        return QStringLiteral("del");
    case InlineMarkdownSpan::Kind::Code:
        return QStringLiteral("code");
    case InlineMarkdownSpan::Kind::Link:
        return QStringLiteral("a");
    case InlineMarkdownSpan::Kind::Image:
        return QStringLiteral("img");
    }
    return {};
}

// The parse as tagged text, "<em>a</em>", links as "<a href>text</a>". Of two spans over the
// same range, the later one in the list encloses the other.
QString tagged(const InlineMarkdownResult& result)
{
    struct Tag
    {
        int position;
        int order;
        QString text;
    };
    QList<Tag> tags;
    const auto& spans = result.spans;
    for (int i = 0; i < spans.size(); ++i) {
        const InlineMarkdownSpan& span = spans[i];
        QString open = QLatin1Char('<') + tagName(span.kind);
        if (!span.destination.isEmpty())
            open += QLatin1Char(' ') + span.destination;
        open += QLatin1Char('>');
        // At one position closing tags come first, inner before outer; then opening tags,
        // outer before inner.
        tags.append({span.start, 1000000 - span.length * 1000 - i, open});
        tags.append({span.start + span.length, -1000000 + span.length * 1000 + i, QStringLiteral("</") + tagName(span.kind) + QLatin1Char('>')});
    }
    std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) {
        return a.position != b.position ? a.position < b.position : a.order < b.order;
    });
    QString out;
    int t = 0;
    for (int i = 0; i <= result.text.size(); ++i) {
        while (t < tags.size() && tags[t].position == i)
            out += tags[t++].text;
        if (i < result.text.size())
            out += result.text[i];
    }
    return out;
}

} // namespace

class TestInlineMarkdownParser : public QObject
{
    Q_OBJECT
private slots:
    void parses_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        // Emphasis by delimiter runs.
        QTest::newRow("em star") << "*foo bar*" << "<em>foo bar</em>";
        QTest::newRow("em underscore") << "_foo bar_" << "<em>foo bar</em>";
        QTest::newRow("strong") << "**foo bar**" << "<strong>foo bar</strong>";
        QTest::newRow("strong underscore") << "__foo__" << "<strong>foo</strong>";
        QTest::newRow("triple") << "***foo***" << "<em><strong>foo</strong></em>";
        QTest::newRow("not left flanking") << "a * foo bar*" << "a * foo bar*";
        QTest::newRow("intraword star") << "foo*bar*" << "foo<em>bar</em>";
        QTest::newRow("intraword underscore") << "snake_case_name" << "snake_case_name";
        QTest::newRow("unmatched") << "**foo*" << "*<em>foo</em>";
        QTest::newRow("rule of three") << "*foo**bar**baz*" << "<em>foo<strong>bar</strong>baz</em>";
        QTest::newRow("nested") << "**foo *bar* baz**" << "<strong>foo <em>bar</em> baz</strong>";
        QTest::newRow("punctuation flanking") << "*(*foo*)*" << "<em>(<em>foo</em>)</em>";
        QTest::newRow("math stays") << "2 * 3 * 4" << "2 * 3 * 4";
        // Strikethrough.
        QTest::newRow("strike double") << "~~gone~~ stays" << "<del>gone</del> stays";
        QTest::newRow("strike single") << "~gone~" << "<del>gone</del>";
        QTest::newRow("strike mismatched") << "~~gone~" << "~~gone~";
        QTest::newRow("strike triple literal") << "~~~x~~~" << "~~~x~~~";
        // Code spans.
        QTest::newRow("code") << "run `make` now" << "run <code>make</code> now";
        QTest::newRow("code double ticks") << "``a ` b``" << "<code>a ` b</code>";
        QTest::newRow("code strips one space") << "`` `x` ``" << "<code>`x`</code>";
        QTest::newRow("code keeps emphasis literal") << "`*a*`" << "<code>*a*</code>";
        QTest::newRow("code unclosed") << "`open" << "`open";
        QTest::newRow("code before emphasis") << "*a `*` b*" << "<em>a <code>*</code> b</em>";
        // Links.
        QTest::newRow("link") << "[report](https://example.com/r)" << "<a https://example.com/r>report</a>";
        QTest::newRow("link title") << "[a](/u \"title\")" << "<a /u>a</a>";
        QTest::newRow("link angle") << "[a](<b c>)" << "<a b c>a</a>";
        QTest::newRow("link parens") << "[a](f(x))" << "<a f(x)>a</a>";
        QTest::newRow("link emphasis inside") << "[*a*](u)" << "<a u><em>a</em></a>";
        QTest::newRow("link no destination") << "[a] (u)" << "[a] (u)";
        QTest::newRow("reference stays") << "[a][b]" << "[a][b]";
        QTest::newRow("nested link outer literal") << "[a [b](u) c](v)" << "[a <a u>b</a> c](v)";
        QTest::newRow("image alt") << "![alt](pic.png)" << "<img pic.png>alt</img>";
        QTest::newRow("autolink") << "<https://a.b/c>" << "<a https://a.b/c>https://a.b/c</a>";
        QTest::newRow("email autolink") << "<me@example.com>" << "<a mailto:me@example.com>me@example.com</a>";
        QTest::newRow("html literal") << "<b>x</b>" << "<b>x</b>";
        // Escapes and entities.
        QTest::newRow("escaped star") << "\\*not em\\*" << "*not em*";
        QTest::newRow("escaped backtick") << "\\`x\\`" << "`x`";
        QTest::newRow("backslash kept") << "a\\b" << "a\\b";
        QTest::newRow("escaped bracket") << "\\[a](u)" << "[a](u)";
        QTest::newRow("entity") << "a &amp; b &#35; &#x41; &bogus;" << "a & b # A &bogus;";
        // White space as written.
        QTest::newRow("spaces kept") << "  a  *b*  " << "  a  <em>b</em>  ";
    }

    void parses()
    {
        QFETCH(QString, source);
        QFETCH(QString, expected);
        QCOMPARE(tagged(InlineMarkdownParser::parse(source)), expected);
    }

    void codeSpanPositionsAreTheParsersOwn()
    {
        const InlineMarkdownResult result = InlineMarkdownParser::parse(QStringLiteral("make it with `make`"));
        QCOMPARE(result.text, QStringLiteral("make it with make"));
        QCOMPARE(result.spans.size(), 1);
        QCOMPARE(result.spans[0].start, 13);
        QCOMPARE(result.spans[0].length, 4);
    }

    // Any text parses, and the spans stay inside the text and nest without crossing.
    void randomTextKeepsSpansNested()
    {
        const QString alphabet = QStringLiteral("*_~`[]()!<>&\\ a:/x#;@.");
        QRandomGenerator random(42);
        for (int round = 0; round < 20000; ++round) {
            QString source;
            const int length = int(random.bounded(40));
            for (int i = 0; i < length; ++i)
                source += alphabet[int(random.bounded(alphabet.size()))];
            const InlineMarkdownResult result = InlineMarkdownParser::parse(source);
            for (const InlineMarkdownSpan& a : result.spans) {
                QVERIFY2(a.start >= 0 && a.length >= 0 && a.start + a.length <= result.text.size(), qPrintable(source));
                for (const InlineMarkdownSpan& b : result.spans) {
                    const bool disjoint = a.start + a.length <= b.start || b.start + b.length <= a.start;
                    const bool nested = (a.start <= b.start && b.start + b.length <= a.start + a.length)
                        || (b.start <= a.start && a.start + a.length <= b.start + b.length);
                    QVERIFY2(disjoint || nested, qPrintable(source));
                }
            }
        }
    }

    void longInputStaysLinear()
    {
        // Many unmatched openers must not make parsing quadratic in practice (its time is
        // measured by bench/kavo_bench_hostile_text).
        QString source;
        for (int i = 0; i < 5000; ++i)
            source += QStringLiteral("*a _b [c ");
        const InlineMarkdownResult result = InlineMarkdownParser::parse(source);
        QCOMPARE(result.text, source);
    }
};

KAVO_TEST(TestInlineMarkdownParser)
#include "TestInlineMarkdownParser.moc"
