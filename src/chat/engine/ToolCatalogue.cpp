#include "chat/engine/ToolCatalogue.h"

#include "chat/engine/ToolStatusText.h"

#include <QHash>

#include <initializer_list>

namespace {

using Group = ToolGroup;

ToolCatalogueEntry catalogueTool(const char* name, std::initializer_list<Group> groups)
{
    return ToolCatalogueEntry{QString::fromLatin1(name), QList<Group>(groups), true};
}

ToolCatalogueEntry cliTool(const char* name)
{
    return catalogueTool(name, {Group::cliTools});
}

QList<ToolCatalogueEntry> makeToolCatalogue()
{
    return {
        catalogueTool("commit_results_deliverable", {Group::results}),
        catalogueTool("patch_results_deliverable", {Group::results}),
        catalogueTool("read_results_deliverable", {Group::results}),

        catalogueTool("download_file", {Group::fileProducing}),
        catalogueTool("download_video_yt_dlp", {Group::fileProducing}),
        catalogueTool("save_webpage", {Group::fileProducing}),
        catalogueTool("screenshot_webpage", {Group::fileProducing}),
        catalogueTool("run_web_script", {Group::fileProducing, Group::cliTools, Group::webAct}),
        catalogueTool("write_web_act_file", {Group::fileProducing, Group::cliTools, Group::webAct}),

        catalogueTool("query_knowledge", {Group::knowledge}),
        catalogueTool("ask_studied_corpus", {Group::knowledge}),
        catalogueTool("search_memory_and_knowledge_corpora", {Group::knowledge}),
        catalogueTool("explore_knowledge_connections", {Group::knowledge}),

        catalogueTool("search_filesystem", {Group::folderGrant}),
        catalogueTool("propose_ability_grant", {Group::abilityGrant}),
        catalogueTool("read_webpage", {Group::pageReader}),

        catalogueTool("run_applescript", {Group::cliTools, Group::appAutomation}),
        catalogueTool("transcribe_audio", {Group::cliTools, Group::transcription}),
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
        catalogueTool("cli_tools_available", {Group::availability}),
        catalogueTool("mac_app_control_available", {Group::availability}),
        catalogueTool("web_automation_available", {Group::availability}),
        catalogueTool("local_transcription_available", {Group::availability}),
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
    return ToolCatalogueEntry{name, {}, false};
}

const QSet<QString>& ToolCatalogue::names(ToolGroup group)
{
    static const QHash<Group, QSet<QString>> names = makeToolGroupNames();
    static const QSet<QString> none;
    const auto found = names.constFind(group);
    return found != names.constEnd() ? found.value() : none;
}
