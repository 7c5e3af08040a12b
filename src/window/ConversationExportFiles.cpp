#include "window/ConversationExportFiles.h"

#include "platform/Log.h"
#include "platform/PrivateTemp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

KAVO_LOGGING_CATEGORY(lcConversationExportFiles, "ConversationExportFiles")

namespace {
void releaseConversationExportsAtExit()
{
    ConversationExportFiles::shared().releaseAll();
}
} // namespace

ConversationExportFiles& ConversationExportFiles::shared()
{
    static ConversationExportFiles* instance = [] {
        qAddPostRoutine(releaseConversationExportsAtExit);
        return new ConversationExportFiles;
    }();
    return *instance;
}

QString ConversationExportFiles::makeFolder()
{
    const QString base = PrivateTemp::directory();
    if (base.isEmpty())
        return {};
    const QString folder =
        base + QStringLiteral("/kavo-export-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkdir(folder)) {
        qCWarning(lcConversationExportFiles) << "cannot make export folder" << Log::privateValue(folder);
        return {};
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_folders.insert(folder);
    return folder;
}

bool ConversationExportFiles::isOwned(const QString& folder) const
{
    return m_folders.contains(folder);
}

bool ConversationExportFiles::release(const QString& folder)
{
    if (!m_folders.remove(folder))
        return false;
    const QFileInfo info(folder);
    // Never follow a link that replaced our folder.
    if (info.isSymLink() || !info.isDir())
        return false;
    const bool removed = QDir(folder).removeRecursively();
    if (!removed)
        qCWarning(lcConversationExportFiles) << "cannot remove export folder" << Log::privateValue(folder);
    return removed;
}

void ConversationExportFiles::releaseAll()
{
    const QSet<QString> folders = m_folders;
    for (const QString& folder : folders)
        release(folder);
}
