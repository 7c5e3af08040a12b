#include "knowledge/KnowledgeLibraryDialogTexts.h"

#include <QCoreApplication>

namespace {
QString knowledgeDialogText(const char* text)
{
    return QCoreApplication::translate("KnowledgeLibraryDialogs", text);
}
} // namespace

namespace KnowledgeLibraryDialogTexts {

QString renameDocumentMessage(const QString& filename)
{
    return knowledgeDialogText("Rename “%1”. This changes the display name only — search and links are unaffected.")
        .arg(filename);
}

QString removeDocumentTitle(const std::optional<QString>& filename)
{
    if (!filename)
        return knowledgeDialogText("Remove from Library?");
    return knowledgeDialogText("Remove “%1” from your Library?").arg(*filename);
}

QString reimportMessage(const std::optional<QString>& folderLabel)
{
    if (!folderLabel)
        return QStringLiteral("Re-importing re-processes every document in this folder and can take a long time. "
                              "Only continue if import failed or extracted text looks wrong.");
    return QStringLiteral("Re-importing re-processes every document in “") + *folderLabel
           + QStringLiteral("” and can take a long time. Kavo may still be finishing search setup in the background. "
                            "Only continue if import failed or extracted text looks wrong.");
}

QString removeFolderTitle(const std::optional<QString>& folderLabel)
{
    if (!folderLabel)
        return QStringLiteral("Remove Folder?");
    return QStringLiteral("Remove “") + *folderLabel + QStringLiteral("” folder?");
}

QString removeFolderMessage(std::optional<qint64> documentCount)
{
    if (!documentCount)
        return knowledgeDialogText(
            "Removes documents from your Library. Kavo forgets what it read. Files on disk are not touched.");
    return knowledgeDialogText(
               "Removes %1 documents from your Library. Kavo forgets what it read. Files on disk are not touched.")
        .arg(*documentCount);
}

QString bulkRemoveTitle(const QList<KnowledgeDocumentRef>& refs)
{
    if (refs.size() == 1)
        return knowledgeDialogText("Remove “%1” from your Library?").arg(refs.first().title);
    return knowledgeDialogText("Remove %1 documents from your Library?").arg(refs.size());
}

} // namespace KnowledgeLibraryDialogTexts
