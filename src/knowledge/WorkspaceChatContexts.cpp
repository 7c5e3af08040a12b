#include "knowledge/WorkspaceChatContexts.h"

#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeSourceRow.h"
#include "results/ResultsSession.h"
#include "vault/VaultWorkspaceSession.h"

#include <QJsonValue>
#include <QObject>

namespace {

std::optional<KnowledgeSourceRow> workspaceChatFindSource(const QList<KnowledgeSourceRow>& rows, const QString& id)
{
    for (const KnowledgeSourceRow& row : rows) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

QString workspaceChatTrimmedOr(const QString& text, const QString& fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

} // namespace

KnowledgeChatContext KnowledgeChatContext::from(const KnowledgeLibraryViewModel& library)
{
    const std::optional<QString>& slug = library.selectedSlug();
    if (!slug)
        return {};
    if (const std::optional<QString>& sourceID = library.selectedSourceID()) {
        const auto catalog = library.catalogsBySlug().constFind(*slug);
        std::optional<KnowledgeSourceRow> row = catalog != library.catalogsBySlug().constEnd()
                                                    ? workspaceChatFindSource(*catalog, *sourceID)
                                                    : workspaceChatFindSource(library.catalogSources(), *sourceID);
        if (!row)
            row = library.selectedSourceRow();
        return {KnowledgeSearchScope::document, row ? row->filename : *sourceID};
    }
    const QString label = library.folderLabel(slug);
    return {KnowledgeSearchScope::folder, label.isEmpty() ? *slug : label};
}

WorkspaceChatHeader KnowledgeChatContext::header() const
{
    WorkspaceChatHeader header;
    header.tooltip = QObject::tr("Kavo answers with this in view.");
    QString subject = name;
    switch (scope) {
    case KnowledgeSearchScope::document:
        header.symbol = QStringLiteral("doc.text");
        header.label = name;
        header.placeholder = QObject::tr("Ask about this document");
        break;
    case KnowledgeSearchScope::folder:
        header.symbol = QStringLiteral("folder");
        header.label = name;
        header.placeholder = QObject::tr("Ask about this folder");
        break;
    case KnowledgeSearchScope::library:
        header.symbol = QStringLiteral("books.vertical");
        header.label = QObject::tr("Whole Library");
        header.placeholder = QObject::tr("Ask about your Library");
        subject = QObject::tr("your Library");
        break;
    }
    header.emptyPrompt = QObject::tr("Ask anything about %1. Kavo cites what it reads.").arg(subject);
    return header;
}

std::optional<QJsonObject> KnowledgeChatPaneRules::focus(const std::optional<QString>& selectedSlug,
                                                         const std::optional<QString>& sourceID)
{
    if (!selectedSlug || selectedSlug->isEmpty())
        return std::nullopt;
    QJsonObject focus;
    focus.insert(QStringLiteral("folder"), *selectedSlug);
    if (sourceID && !sourceID->isEmpty())
        focus.insert(QStringLiteral("source"), *sourceID);
    else
        focus.insert(QStringLiteral("source"), QJsonValue::Null);
    return focus;
}

QString KnowledgeChatPaneRules::threadKey(const std::optional<QString>& selectedSlug)
{
    return selectedSlug.value_or(QString());
}

QString ResultsChatPaneRules::label(const std::optional<QString>& projectTitle, const std::optional<qint64>& revisionNumber)
{
    QString label = workspaceChatTrimmedOr(projectTitle.value_or(QString()), QObject::tr("this result"));
    if (revisionNumber)
        label += QObject::tr(" · Revision %1").arg(*revisionNumber);
    return label;
}

WorkspaceChatHeader ResultsChatPaneRules::header(const ResultsSession& session)
{
    WorkspaceChatHeader header;
    header.symbol = QStringLiteral("doc.richtext");
    header.tooltip = QObject::tr("Kavo answers with this result in view.");
    header.label = label(session.projectTitle(), session.revisionNumber());
    if (isSomethingOpen(session)) {
        header.placeholder = QObject::tr("Ask about this result");
        header.emptyPrompt =
            QObject::tr("Ask anything about %1. You can compare revisions or request a change.").arg(header.label);
    } else {
        header.placeholder = QObject::tr("Ask about your results");
        header.emptyPrompt = QObject::tr("Open a result to discuss it. Kavo can compare revisions and make changes.");
    }
    return header;
}

QJsonObject ResultsChatPaneRules::focus(const ResultsSession& session)
{
    std::optional<QString> projectID = session.viewingProjectID();
    if (!projectID)
        projectID = session.boundProjectID();
    if (!projectID || projectID->trimmed().isEmpty())
        return {};
    QJsonObject focus;
    focus.insert(QStringLiteral("project_id"), projectID->trimmed());
    if (session.projectTitle() && !session.projectTitle()->trimmed().isEmpty())
        focus.insert(QStringLiteral("title"), session.projectTitle()->trimmed());
    if (session.revisionNumber())
        focus.insert(QStringLiteral("revision"), *session.revisionNumber());
    return focus;
}

bool ResultsChatPaneRules::isSomethingOpen(const ResultsSession& session)
{
    return session.viewingProjectID() || session.boundProjectID() || session.current();
}

QString ResultsChatPaneRules::thread(const ResultsSession& session)
{
    if (const std::optional<QString>& viewing = session.viewingProjectID()) {
        if (const std::optional<QString> thread = session.threadIDForProject(*viewing))
            return *thread;
    }
    if (const std::optional<QString> bound = session.boundProjectID()) {
        if (const std::optional<QString> thread = session.threadIDForProject(*bound))
            return *thread;
    }
    // The tab's conversation is no result's: with nothing open it is not shown as "this result".
    return isSomethingOpen(session) ? session.boundThreadID() : QString();
}

VaultChatContext VaultChatContext::from(const std::optional<QString>& noteID, const QString& projectID,
                                        const QString& folderPath, const QString& noteTitle, const QString& projectName)
{
    if (noteID && !noteID->trimmed().isEmpty())
        return note(workspaceChatTrimmedOr(noteTitle, QObject::tr("this note")));
    if (projectID.trimmed().isEmpty())
        return library();
    const QString name = workspaceChatTrimmedOr(projectName, QObject::tr("this project"));
    const QString folder = VaultChatPaneRules::folderWithoutSlashes(folderPath);
    if (!folder.isEmpty())
        return inFolder(name, folder);
    return project_(name);
}

WorkspaceChatHeader VaultChatContext::header() const
{
    WorkspaceChatHeader header;
    header.tooltip = QObject::tr("Kavo answers with this in view.");
    QString subject;
    switch (kind) {
    case Kind::note:
        header.symbol = QStringLiteral("note.text");
        header.label = title;
        header.placeholder = QObject::tr("Ask about this note");
        subject = title;
        break;
    case Kind::folder:
        header.symbol = QStringLiteral("folder");
        header.label = project + QStringLiteral(" · ") + folder;
        header.placeholder = QObject::tr("Ask about this folder");
        subject = folder + QObject::tr(" in ") + project;
        break;
    case Kind::project:
        header.symbol = QStringLiteral("folder");
        header.label = project;
        header.placeholder = QObject::tr("Ask about this project");
        subject = project;
        break;
    case Kind::library:
        header.symbol = QStringLiteral("archivebox");
        header.label = QObject::tr("Vault");
        header.placeholder = QObject::tr("Ask about your Vault");
        subject = QObject::tr("your Vault");
        break;
    }
    header.emptyPrompt = QObject::tr("Ask anything about %1.").arg(subject);
    return header;
}

QString VaultChatPaneRules::folderWithoutSlashes(const QString& path)
{
    return vaultFolderPathTrimmed(path);
}

QJsonObject VaultChatPaneRules::conversationBody(const std::optional<QString>& noteID, const QString& projectID)
{
    QJsonObject body;
    if (noteID && !noteID->trimmed().isEmpty())
        body.insert(QStringLiteral("note_id"), noteID->trimmed());
    else if (!projectID.trimmed().isEmpty())
        body.insert(QStringLiteral("project_id"), projectID.trimmed());
    return body;
}

QJsonObject VaultChatPaneRules::focus(const QJsonObject& conversationBody, const QString& noteTitle,
                                      const QString& projectName)
{
    QJsonObject focus = conversationBody;
    if (focus.contains(QStringLiteral("note_id")) && !noteTitle.trimmed().isEmpty())
        focus.insert(QStringLiteral("title"), noteTitle.trimmed());
    if (focus.contains(QStringLiteral("project_id")) && !projectName.trimmed().isEmpty())
        focus.insert(QStringLiteral("project_name"), projectName.trimmed());
    return focus;
}

QString VaultChatPaneRules::threadKey(const std::optional<QString>& noteID, const QString& projectID,
                                      const QString& folderPath)
{
    if (noteID && !noteID->trimmed().isEmpty())
        return QStringLiteral("note:") + noteID->trimmed();
    if (projectID.trimmed().isEmpty())
        return QStringLiteral("library");
    QString key = QStringLiteral("project:") + projectID.trimmed();
    const QString folder = folderWithoutSlashes(folderPath);
    if (!folder.isEmpty())
        key += QStringLiteral("|folder:") + folder;
    return key;
}
