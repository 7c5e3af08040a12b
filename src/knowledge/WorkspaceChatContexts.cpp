#include "knowledge/WorkspaceChatContexts.h"

#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeSourceRow.h"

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

} // namespace

QString workspaceChatNameOr(const QString& text, const QString& fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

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
