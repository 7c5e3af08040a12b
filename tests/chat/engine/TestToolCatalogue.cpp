#include "chat/engine/ToolCatalogue.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

QString toolGroupName(ToolGroup group)
{
    switch (group) {
    case ToolGroup::fileProducing: return QStringLiteral("fileProducing");
    case ToolGroup::knowledge: return QStringLiteral("knowledge");
    case ToolGroup::results: return QStringLiteral("results");
    case ToolGroup::folderGrant: return QStringLiteral("folderGrant");
    case ToolGroup::abilityGrant: return QStringLiteral("abilityGrant");
    case ToolGroup::pageReader: return QStringLiteral("pageReader");
    case ToolGroup::cliTools: return QStringLiteral("cliTools");
    case ToolGroup::appAutomation: return QStringLiteral("appAutomation");
    case ToolGroup::webAct: return QStringLiteral("webAct");
    case ToolGroup::transcription: return QStringLiteral("transcription");
    case ToolGroup::availability: return QStringLiteral("availability");
    }
    return QString();
}

QStringList toolGroupNames(const ToolCatalogueEntry& entry)
{
    QStringList names;
    for (const ToolGroup group : entry.groups)
        names << toolGroupName(group);
    return names;
}

} // namespace

// The tools the chat treats in a way of their own: each name resolves to its one entry, and any
// other name to the treatment every tool without an entry gets.
class TestToolCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void entries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QStringList>("groups");
        const QStringList none;
        // Tools with no treatment of their own have no entry: the verb of their name, no group.
        QTest::newRow("shell") << "shell" << false << "Shell\u2026" << none;
        QTest::newRow("read_file") << "read_file" << false << "Read file\u2026" << none;
        QTest::newRow("kanban_create_task") << "kanban_create_task" << false << "Kanban create task\u2026" << none;
        QTest::newRow("update_task_plan") << "update_task_plan" << false << "Update task plan\u2026" << none;
        QTest::newRow("remember") << "remember" << false << "Remember\u2026" << none;
        QTest::newRow("remember_about_user") << "remember_about_user" << false << "Remember about user\u2026" << none;
        QTest::newRow("calendar_events") << "calendar_events" << false << "Calendar events\u2026" << none;
        QTest::newRow("reminders_list") << "reminders_list" << false << "Reminders list\u2026" << none;
        QTest::newRow("offer_council") << "offer_council" << false << "Offer council\u2026" << none;
        QTest::newRow("hire_job") << "hire_job" << false << "Hire job\u2026" << none;
        QTest::newRow("update_job") << "update_job" << false << "Update job\u2026" << none;
        QTest::newRow("commit_results_deliverable") << "commit_results_deliverable" << true
                                                    << "Commit results deliverable\u2026" << QStringList{"results"};
        QTest::newRow("download_file") << "download_file" << true << "Download file\u2026" << QStringList{"fileProducing"};
        QTest::newRow("run_web_script") << "run_web_script" << true << "Run web script\u2026"
                                        << QStringList{"fileProducing", "cliTools", "webAct"};
        QTest::newRow("search_filesystem") << "search_filesystem" << true << "Search filesystem\u2026"
                                           << QStringList{"folderGrant"};
        QTest::newRow("propose_ability_grant") << "propose_ability_grant" << true << "Propose ability grant\u2026"
                                               << QStringList{"abilityGrant"};
        QTest::newRow("read_webpage") << "read_webpage" << true << "Read webpage\u2026" << QStringList{"pageReader"};
        QTest::newRow("query_knowledge") << "query_knowledge" << true << "Query knowledge\u2026" << QStringList{"knowledge"};
        QTest::newRow("cli_tools_available") << "cli_tools_available" << true << "Cli tools available\u2026"
                                             << QStringList{"availability"};
        // Names are found trimmed and in any case; the verb is the entry's.
        QTest::newRow("spaced upper case") << "  READ_WEBPAGE " << true << "Read webpage\u2026" << QStringList{"pageReader"};
        // Any other name: its own verb and no group, as before.
        QTest::newRow("unknown") << "search_web" << false << "Search web\u2026" << none;
        QTest::newRow("history fallback") << "tool" << false << "Tool\u2026" << none;
        QTest::newRow("blank") << "  " << false << "Working\u2026" << none;
    }
    void entries()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        QFETCH(QString, verb);
        QFETCH(QStringList, groups);
        const ToolCatalogueEntry entry = ToolCatalogue::entry(name);
        QCOMPARE(entry.known, known);
        QCOMPARE(entry.name, known ? name.trimmed().toLower() : name);
        QCOMPARE(entry.verb(), verb);
        QCOMPARE(toolGroupNames(entry), groups);
    }

    void groupsHoldTheirNames_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("member");
        QTest::newRow("file producing") << int(ToolGroup::fileProducing) << 6 << "screenshot_webpage";
        QTest::newRow("knowledge") << int(ToolGroup::knowledge) << 4 << "explore_knowledge_connections";
        QTest::newRow("results") << int(ToolGroup::results) << 3 << "read_results_deliverable";
        QTest::newRow("folder grant") << int(ToolGroup::folderGrant) << 1 << "search_filesystem";
        QTest::newRow("ability grant") << int(ToolGroup::abilityGrant) << 1 << "propose_ability_grant";
        QTest::newRow("page reader") << int(ToolGroup::pageReader) << 1 << "read_webpage";
        QTest::newRow("command-line tools") << int(ToolGroup::cliTools) << 26 << "normalize_audio";
        QTest::newRow("app automation") << int(ToolGroup::appAutomation) << 1 << "run_applescript";
        QTest::newRow("web scripts") << int(ToolGroup::webAct) << 2 << "write_web_act_file";
        QTest::newRow("transcription") << int(ToolGroup::transcription) << 1 << "transcribe_audio";
        QTest::newRow("availability") << int(ToolGroup::availability) << 4 << "local_transcription_available";
    }
    void groupsHoldTheirNames()
    {
        QFETCH(int, group);
        QFETCH(int, count);
        QFETCH(QString, member);
        const QSet<QString>& names = ToolCatalogue::names(ToolGroup(group));
        QCOMPARE(names.size(), count);
        QVERIFY(names.contains(member));
    }

    void eachNameHasOneEntry()
    {
        QSet<QString> seen;
        for (const ToolCatalogueEntry& entry : ToolCatalogue::entries()) {
            QVERIFY2(!seen.contains(entry.name), qPrintable(entry.name));
            QCOMPARE(entry.name, entry.name.trimmed().toLower());
            QVERIFY(entry.known);
            // An entry is there for a treatment of its own: without a group it would change nothing.
            QVERIFY2(!entry.groups.isEmpty(), qPrintable(entry.name));
            seen.insert(entry.name);
        }
    }
};

KAVO_TEST(TestToolCatalogue)
#include "TestToolCatalogue.moc"
