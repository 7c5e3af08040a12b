#include "chat/engine/ToolCatalogue.h"

#include "chat/engine/ToolStatusText.h"

#include <QHash>

#include <initializer_list>

namespace {

using Group = ToolGroup;

ToolCatalogueEntry catalogueTool(const char* name, std::initializer_list<Group> groups = {},
                                 std::initializer_list<QString> cards = {})
{
    return ToolCatalogueEntry{QString::fromLatin1(name), QList<Group>(groups), QStringList(cards), true};
}

// A command-line tool offers to switch the command-line tools on.
ToolCatalogueEntry cliTool(const char* name)
{
    return catalogueTool(name, {Group::cliTools}, {ToolCardName::capability()});
}

QList<ToolCatalogueEntry> makeToolCatalogue()
{
    const QString capability = ToolCardName::capability();
    const QString deliverable = ToolCardName::deliverable();
    return {
        // The stand-in's own tools.
        catalogueTool("shell"),
        catalogueTool("read_file"),
        catalogueTool("kanban_create_task"),
        catalogueTool("update_task_plan"),
        catalogueTool("remember"),
        catalogueTool("remember_about_user"),
        catalogueTool("calendar_events"),
        catalogueTool("reminders_list"),
        catalogueTool("offer_council"),
        catalogueTool("hire_job"),
        catalogueTool("update_job"),
        catalogueTool("commit_results_deliverable", {Group::results}),
        catalogueTool("patch_results_deliverable", {Group::results}),
        catalogueTool("read_results_deliverable", {Group::results}),

        catalogueTool("download_file", {Group::fileProducing}, {deliverable}),
        catalogueTool("download_video_yt_dlp", {Group::fileProducing}, {deliverable}),
        catalogueTool("save_webpage", {Group::fileProducing}, {deliverable}),
        catalogueTool("screenshot_webpage", {Group::fileProducing}, {deliverable}),
        catalogueTool("run_web_script", {Group::fileProducing, Group::cliTools, Group::webAct}, {capability, deliverable}),
        catalogueTool("write_web_act_file", {Group::fileProducing, Group::cliTools, Group::webAct},
                      {capability, deliverable}),

        catalogueTool("query_knowledge", {Group::knowledge}),
        catalogueTool("ask_studied_corpus", {Group::knowledge}),
        catalogueTool("search_memory_and_knowledge_corpora", {Group::knowledge}),
        catalogueTool("explore_knowledge_connections", {Group::knowledge}),

        catalogueTool("search_filesystem", {Group::folderGrant}, {ToolCardName::grantFolder()}),
        catalogueTool("propose_ability_grant", {Group::abilityGrant}, {ToolCardName::grantOffer()}),
        catalogueTool("read_webpage", {Group::pageReader}, {ToolCardName::webUnlock()}),

        catalogueTool("run_applescript", {Group::cliTools, Group::appAutomation}, {capability}),
        catalogueTool("transcribe_audio", {Group::cliTools, Group::transcription}, {capability}),
        cliTool("ensure_kavo_homebrew"),
        cliTool("kavo_brew_install"),
        cliTool("run_installed_cli"),
        cliTool("install_cli_package"),
        cliTool("list_installed_tools"),
        cliTool("get_media_info"),
        cliTool("convert_video"),
        cliTool("extract_audio"),
        cliTool("convert_audio"),
        cliTool("trim_media"),
        cliTool("concat_media"),
        cliTool("extract_frame"),
        cliTool("merge_audio_video"),
        cliTool("remove_audio"),
        cliTool("extract_subtitles"),
        cliTool("burn_subtitles"),
        cliTool("split_media"),
        cliTool("change_speed"),
        cliTool("rotate_video"),
        cliTool("images_to_video"),
        cliTool("extract_frames_interval"),
        cliTool("normalize_audio"),

        // Capability notices the backend reports under the capability's availability key.
        catalogueTool("cli_tools_available", {Group::availability}, {capability}),
        catalogueTool("mac_app_control_available", {Group::availability}, {capability}),
        catalogueTool("web_automation_available", {Group::availability}, {capability}),
        catalogueTool("local_transcription_available", {Group::availability}, {capability}),
    };
}

QHash<QString, qsizetype> makeToolCatalogueIndex()
{
    QHash<QString, qsizetype> index;
    const QList<ToolCatalogueEntry>& entries = ToolCatalogue::entries();
    for (qsizetype i = 0; i < entries.size(); ++i)
        index.insert(entries.at(i).name, i);
    return index;
}

QHash<Group, QSet<QString>> makeToolGroupNames()
{
    QHash<Group, QSet<QString>> names;
    for (const ToolCatalogueEntry& entry : ToolCatalogue::entries()) {
        for (const Group group : entry.groups)
            names[group].insert(entry.name);
    }
    return names;
}

} // namespace

QString ToolCatalogueEntry::verb() const
{
    return toolActivityLabel(name);
}

const QList<ToolCatalogueEntry>& ToolCatalogue::entries()
{
    static const QList<ToolCatalogueEntry> entries = makeToolCatalogue();
    return entries;
}

ToolCatalogueEntry ToolCatalogue::entry(const QString& name)
{
    static const QHash<QString, qsizetype> index = makeToolCatalogueIndex();
    const auto found = index.constFind(name.trimmed().toLower());
    if (found != index.constEnd())
        return entries().at(found.value());
    return ToolCatalogueEntry{name, {}, {}, false};
}

const QSet<QString>& ToolCatalogue::names(ToolGroup group)
{
    static const QHash<Group, QSet<QString>> names = makeToolGroupNames();
    static const QSet<QString> none;
    const auto found = names.constFind(group);
    return found != names.constEnd() ? found.value() : none;
}
