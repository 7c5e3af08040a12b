#include "chat/bubbles/StatusTextTransition.h"
#include "chat/engine/ToolStatusText.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QTest>

using OptionalText = std::optional<QString>;
using OptionalPair = std::optional<StatusVerbDetail>;
Q_DECLARE_METATYPE(OptionalPair)
Q_DECLARE_METATYPE(StatusTextTransition)

namespace {
const QString kDash = QStringLiteral(" \u2014 ");
const QString kNotAvailable = QStringLiteral("I couldn't do that \u2014 this action isn't available right now.");

OptionalPair pair(const QString& verb, const QString& detail)
{
    return StatusVerbDetail{verb, detail};
}
} // namespace

class TestToolStatusText : public QObject
{
    Q_OBJECT
private slots:
    void activityLabel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("snake") << "search_web" << QStringLiteral("Search web\u2026");
        QTest::newRow("upper") << "READ_FILE" << QStringLiteral("Read file\u2026");
        QTest::newRow("empty") << "" << QStringLiteral("Working\u2026");
        QTest::newRow("blank") << "  " << QStringLiteral("Working\u2026");
        QTest::newRow("underscore") << "_" << QStringLiteral("Working\u2026");
        QTest::newRow("has ellipsis") << QStringLiteral("Thinking\u2026") << QStringLiteral("Thinking\u2026");
        QTest::newRow("outer underscores") << "__list_dir__" << QStringLiteral("List dir\u2026");
        // The first character is a whole cluster: "e" with a combining acute stays together.
        QTest::newRow("combining first") << QStringLiteral("e\u0301tude_run") << QStringLiteral("E\u0301tude run\u2026");
        QTest::newRow("locale free") << "ITEM" << QStringLiteral("Item\u2026");
    }
    void activityLabel()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QCOMPARE(toolActivityLabel(name), label);
    }

    void joinParts()
    {
        QCOMPARE(joinToolTextParts(" Searching ", "", "done\n"), QStringLiteral("Searching\ndone"));
        QCOMPARE(joinToolTextParts(" ", "\n", "\t"), QString());
        QCOMPARE(joinToolTextParts("a", "b", "c"), QStringLiteral("a\nb\nc"));
    }

    void repeatedFirstLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptionalText>("title");
        QTest::addColumn<QString>("result");
        const QString sample = "Search web\n\nthree results";
        QTest::newRow("dropped with empty line") << sample << OptionalText("search web") << "three results";
        QTest::newRow("blank title") << sample << OptionalText("  ") << sample;
        QTest::newRow("no title") << sample << OptionalText() << sample;
        QTest::newRow("other title") << sample << OptionalText("Search") << sample;
        QTest::newRow("blank line stays") << "Search web\n  \nmore" << OptionalText("Search web") << "  \nmore";
        QTest::newRow("only line") << " search WEB " << OptionalText("Search web") << "";
        QTest::newRow("trimmed title") << "read_file\nok" << OptionalText(" read_file\n") << "ok";
        // "\r\n" is one character: the first line runs on.
        QTest::newRow("crlf no split") << "read_file\r\nok" << OptionalText("read_file") << "read_file\r\nok";
    }
    void repeatedFirstLine()
    {
        QFETCH(QString, text);
        QFETCH(OptionalText, title);
        QFETCH(QString, result);
        QCOMPARE(dropRepeatedFirstLine(text, title), result);
    }

    void snakeCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("snake");
        QTest::newRow("read_file") << "read_file" << true;
        QTest::newRow("step_2") << "step_2" << true;
        QTest::newRow("readfile") << "readfile" << false;
        QTest::newRow("Read_File") << "Read_File" << false;
        QTest::newRow("read-file") << "read-file" << false;
        QTest::newRow("read file_x") << "read file_x" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("non-ascii") << QStringLiteral("r\u00E9ad_file") << false;
    }
    void snakeCase()
    {
        QFETCH(QString, text);
        QFETCH(bool, snake);
        QCOMPARE(isSnakeCaseToolName(text), snake);
    }

    void splitVerbDetail_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<OptionalPair>("split");
        QTest::newRow("plain") << "Searching: cats" << pair("Searching", "cats");
        QTest::newRow("parenthesised detail") << "Reading: (3 files)" << OptionalPair();
        QTest::newRow("no space") << "Searching:cats" << OptionalPair();
        QTest::newRow("empty") << "  " << OptionalPair();
        QTest::newRow("empty verb") << ": cats" << OptionalPair();
        QTest::newRow("research") << QStringLiteral("Research Mode \u2014 Reading: page")
                                  << pair(QStringLiteral("Research Mode \u2014 Reading"), "page");
        QTest::newRow("research none") << QStringLiteral("Research Mode \u2014 Reading") << OptionalPair();
        QTest::newRow("first separator") << "A: b: c" << pair("A", "b: c");
    }
    void splitVerbDetail()
    {
        QFETCH(QString, status);
        QFETCH(OptionalPair, split);
        QCOMPARE(splitStatusVerbDetail(status), split);
    }

    void verbAndDetail_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<OptionalPair>("result");
        QTest::newRow("tool: name") << "Tool: read_file" << pair(QStringLiteral("Read file\u2026"), "");
        QTest::newRow("TOOL: name") << "TOOL: read_file" << pair(QStringLiteral("Read file\u2026"), "");
        QTest::newRow("snake verb") << "web_search: cats" << pair(QStringLiteral("Web search\u2026"), "cats");
        QTest::newRow("plain") << "Searching: new laptops" << pair("Searching", "new laptops");
        QTest::newRow("tool with prose") << "Tool: Read File" << pair("Tool", "Read File");
        QTest::newRow("research") << QStringLiteral("Research Mode \u2014 web_search: cats")
                                  << pair(QStringLiteral("Research Mode \u2014 Web search\u2026"), "cats");
    }
    void verbAndDetail()
    {
        QFETCH(QString, status);
        QFETCH(OptionalPair, result);
        QCOMPARE(statusVerbAndDetail(status), result);
    }

    void researchStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("snake") << "web_search" << QStringLiteral("Web search\u2026");
        QTest::newRow("research snake") << QStringLiteral("Research Mode \u2014 web_search")
                                        << QStringLiteral("Research Mode \u2014 Web search\u2026");
        QTest::newRow("tool prefix") << "Tool: read_file" << QStringLiteral("Read file\u2026");
        QTest::newRow("snake verb") << "web_search: cats" << QStringLiteral("Web search\u2026 cats");
        QTest::newRow("plain pair") << "Searching: new laptops" << "Searching new laptops";
        QTest::newRow("untouched") << "  Thinking  " << "  Thinking  ";
        QTest::newRow("empty") << "" << "";
    }
    void researchStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        QCOMPARE(researchModeStatusText(status), shown);
    }

    void transition_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<StatusTextTransition>("transition");
        QTest::newRow("percent") << "42%" << StatusTextTransition::numeric;
        QTest::newRow("signed") << "+3.5" << StatusTextTransition::numeric;
        QTest::newRow("grouped") << "1,200" << StatusTextTransition::numeric;
        QTest::newRow("arabic-indic digits") << QStringLiteral("\u0664\u0662") << StatusTextTransition::numeric;
        QTest::newRow("check") << QStringLiteral("\u2713") << StatusTextTransition::symbol;
        QTest::newRow("arrow") << QStringLiteral("\u2192") << StatusTextTransition::symbol;
        QTest::newRow("flag is one character") << QStringLiteral("\U0001F1E9\U0001F1EA\u2713") << StatusTextTransition::symbol;
        QTest::newRow("checkmark name") << "checkmark.circle" << StatusTextTransition::symbol;
        QTest::newRow("arrow name") << "arrow.down" << StatusTextTransition::symbol;
        QTest::newRow("letter digit") << "A1" << StatusTextTransition::text;
        QTest::newRow("word") << "Searching" << StatusTextTransition::text;
        QTest::newRow("empty") << "" << StatusTextTransition::text;
        QTest::newRow("case sensitive") << "Checkmark" << StatusTextTransition::text;
    }
    void transition()
    {
        QFETCH(QString, text);
        QFETCH(StatusTextTransition, transition);
        QCOMPARE(statusTextTransition(text), transition);
    }

    void humanizedError_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("ordinary") << "file not found" << "file not found";
        QTest::newRow("blank") << "   " << "   ";
        QTest::newRow("tag inside") << "Note [policy blocked] done" << "Note done";
        QTest::newRow("tag only") << "[policy blocked]" << kNotAvailable;
        QTest::newRow("tool only") << "[Policy  Blocked] Tool 'read_file'" << "I couldn't use read file right now.";
        QTest::newRow("requirement")
            << "[policy blocked] Tool 'search_web' is not available in this context (requires: web_access)."
            << QStringLiteral("I couldn't do that \u2014 it isn't available in this context.");
        QTest::newRow("needs and stray space") << "[policy blocked] Tool 'x' is off (needs: a) ."
                                               << QStringLiteral("I couldn't do that \u2014 it's off.");
        QTest::newRow("scope words") << "[policy blocked] blocked for background runs (subagent, cron)."
                                     << QStringLiteral("I couldn't do that \u2014 Blocked for background runs.");
        QTest::newRow("one scope word stays") << "[policy blocked] blocked here (cron only)."
                                              << QStringLiteral("I couldn't do that \u2014 Blocked here (cron only).");
        QTest::newRow("begins with it") << "[policy blocked] items are locked."
                                        << QStringLiteral("I couldn't do that \u2014 items are locked.");
        QTest::newRow("internal phrase and meta")
            << "[policy blocked] This runs only in an interactive foreground chat turn. Ask the user to open it."
            << QStringLiteral("I couldn't do that \u2014 This runs only in a conversation in the Kavo app.");
        QTest::newRow("reason is it") << "[policy blocked] Tool 'shell' (requires: x)" << "I couldn't use shell right now.";
        QTest::newRow("env and docs sentences")
            << "[policy blocked] Tool 'mail' is disabled. Set KAVO_MAIL_ENABLED=1 first. See docs/mail for more! Do not retry."
            << QStringLiteral("I couldn't do that \u2014 it's disabled.");
        QTest::newRow("only meta no tool") << "[policy blocked] Don't mention this." << kNotAvailable;
        QTest::newRow("leading blanks") << "  \n[policy blocked] mesh-sourced runs are refused"
                                        << QStringLiteral("I couldn't do that \u2014 Requests from another machine are refused");
        QTest::newRow("second tag in reason") << "[policy blocked] no [POLICY BLOCKED] more"
                                              << QStringLiteral("I couldn't do that \u2014 No more");
        QTest::newRow("lower first accented") << QStringLiteral("[policy blocked] \u00E9tat refused")
                                              << QStringLiteral("I couldn't do that \u2014 \u00C9tat refused");
    }
    void humanizedError()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(humanizedToolError(text), result);
    }
};

KAVO_TEST(TestToolStatusText)
#include "TestToolStatusText.moc"
