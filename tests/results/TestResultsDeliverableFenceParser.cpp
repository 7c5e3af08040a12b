#include "chat/bubbles/ResultsDeliverableFenceParser.h"
#include "support/TestRegistry.h"

#include <QTest>

using ResultsDeliverableFenceParser::FencePayload;

class TestResultsDeliverableFenceParser : public QObject
{
    Q_OBJECT
private slots:
    void extractsTheLastCompleteFence_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("contentType"); // empty: nothing found
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("title");
        QTest::newRow("html then markdown") << QStringLiteral("```html\n<p>a</p>\n```\nand\n```markdown\n# Plan\nx\n```")
                                            << QStringLiteral("markdown") << QStringLiteral("# Plan\nx")
                                            << QStringLiteral("Plan");
        QTest::newRow("complete then unclosed")
            << QStringLiteral("```text\nfirst line\n```\n```html\n<p>never closed") << QStringLiteral("text")
            << QStringLiteral("first line") << QStringLiteral("first line");
        QTest::newRow("only unclosed") << QStringLiteral("```html\n<p>x</p>") << QString() << QString() << QString();
        QTest::newRow("missing close runs on")
            << QStringLiteral("```md\nA\n```html\n<b>\n```") << QStringLiteral("markdown")
            << QStringLiteral("A\n```html\n<b>") << QStringLiteral("Report");
        QTest::newRow("blank fence keeps earlier") << QStringLiteral("```txt\nkept\n```\n```html\n  \n\n```")
                                                   << QStringLiteral("text") << QStringLiteral("kept")
                                                   << QStringLiteral("kept");
        QTest::newRow("loose tags") << QStringLiteral("  ```  HTML  \n<i>x</i>\n   ```   ") << QStringLiteral("html")
                                    << QStringLiteral("<i>x</i>") << QStringLiteral("Generated page");
        QTest::newRow("html5 tag") << QStringLiteral("```html5\nx\n```") << QString() << QString() << QString();
        QTest::newRow("html title tag") << QStringLiteral("```html title\nx\n```") << QString() << QString() << QString();
        QTest::newRow("four backticks") << QStringLiteral("````html\nx\n````") << QString() << QString() << QString();
        QTest::newRow("no tag") << QStringLiteral("```\nx\n```") << QString() << QString() << QString();
        QTest::newRow("backticks with text do not close")
            << QStringLiteral("```text\na\n```js\nb\n```") << QStringLiteral("text") << QStringLiteral("a\n```js\nb")
            << QStringLiteral("a");
        QTest::newRow("nested block ends markdown")
            << QStringLiteral("```markdown\n# T\n```python\ncode\n```\nrest\n```") << QStringLiteral("markdown")
            << QStringLiteral("# T\n```python\ncode") << QStringLiteral("T");
        QTest::newRow("tagged fence inside untagged block")
            << QStringLiteral("```\n```txt\ninner\n```\n```") << QStringLiteral("text") << QStringLiteral("inner")
            << QStringLiteral("inner");
        QTest::newRow("fence inside think") << QStringLiteral("<think>```html\n<p>x</p>\n```</think>done") << QString()
                                            << QString() << QString();
        QTest::newRow("unclosed think hides later fence")
            << QStringLiteral("```txt\nearly\n```\n<THINK>plan\n```html\n<p>x</p>\n```") << QStringLiteral("text")
            << QStringLiteral("early") << QStringLiteral("early");
        QTest::newRow("channel thought")
            << QStringLiteral("<|channel>thought\n```html\n<p>x</p>\n```\n<channel|>\n```md\n## Real\n```")
            << QStringLiteral("markdown") << QStringLiteral("## Real") << QStringLiteral("Real");
        QTest::newRow("indentation kept") << QStringLiteral("```text\n\n  a\n    b\n\n```") << QStringLiteral("text")
                                          << QStringLiteral("a\n    b") << QStringLiteral("a");
        QTest::newRow("crlf lines") << QStringLiteral("```md\r\n# Win\r\nbody\r\n```\r\n") << QStringLiteral("markdown")
                                    << QStringLiteral("# Win\nbody") << QStringLiteral("Win");
        // Backticks brought together by removing a reasoning block between them.
        QTest::newRow("fence joined across think") << QStringLiteral("``<THINK>x</think>`md\n# Joined\n```")
                                                   << QStringLiteral("markdown") << QStringLiteral("# Joined")
                                                   << QStringLiteral("Joined");
        QTest::newRow("inline code only") << QStringLiteral("Run `make` and `make test` < 5 min.\n`x`") << QString()
                                          << QString() << QString();
        QTest::newRow("long text without backticks") << QString(300000, u'a') + QStringLiteral("\n<think") << QString()
                                                     << QString() << QString();
    }
    void extractsTheLastCompleteFence()
    {
        QFETCH(QString, text);
        QFETCH(QString, contentType);
        QFETCH(QString, body);
        QFETCH(QString, title);
        const std::optional<FencePayload> found = ResultsDeliverableFenceParser::extractFence(text);
        if (contentType.isEmpty()) {
            QVERIFY(!found);
            return;
        }
        QVERIFY(found);
        QCOMPARE(found->contentType, contentType);
        QCOMPARE(found->body, body);
        QCOMPARE(found->defaultTitle, title);
    }

    void defaultTitles_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("title");
        QTest::newRow("second level heading") << QStringLiteral("markdown") << QStringLiteral("intro\n## Budget\n# Later")
                                              << QStringLiteral("Budget");
        QTest::newRow("hashtag") << QStringLiteral("markdown") << QStringLiteral("#tag words") << QStringLiteral("tag words");
        QTest::newRow("empty heading") << QStringLiteral("markdown") << QStringLiteral("# # #\ntext")
                                       << QStringLiteral("Report");
        QTest::newRow("long text line") << QStringLiteral("text") << QString(100, u'x') << QString(80, u'x');
        QTest::newRow("blank text") << QStringLiteral("text") << QStringLiteral(" \n\t") << QStringLiteral("Document");
        QTest::newRow("graphemes count once")
            << QStringLiteral("text") << QString(QStringLiteral("e\u0301").repeated(90))
            << QString(QStringLiteral("e\u0301").repeated(80));
        QTest::newRow("html title ignored") << QStringLiteral("html") << QStringLiteral("<title>Mine</title>")
                                            << QStringLiteral("Generated page");
    }
    void defaultTitles()
    {
        QFETCH(QString, contentType);
        QFETCH(QString, body);
        QFETCH(QString, title);
        QCOMPARE(ResultsDeliverableFenceParser::makeDefaultTitle(contentType, body), title);
    }
};

KAVO_TEST(TestResultsDeliverableFenceParser)
#include "TestResultsDeliverableFenceParser.moc"
