#include "platform/PluginLibrary.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#include <optional>

KAVO_LOGGING_CATEGORY(lcPluginLibrary, "PluginLibrary")

namespace {

struct ChosenPluginFolders
{
    QMutex mutex;
    std::optional<QStringList> folders;
};

ChosenPluginFolders& chosenPluginFolders()
{
    static ChosenPluginFolders chosen;
    return chosen;
}

} // namespace

QStringList PluginLibrary::searchFolders()
{
    ChosenPluginFolders& chosen = chosenPluginFolders();
    {
        const QMutexLocker lock(&chosen.mutex);
        if (chosen.folders)
            return *chosen.folders;
    }
    return searchFoldersFrom(QCoreApplication::applicationDirPath());
}

QStringList PluginLibrary::searchFoldersFrom(const QString& binaryFolder)
{
    const QDir binary(binaryFolder);
    const QString installed = QDir::cleanPath(binary.filePath(installedFolderFromBinary()));
    if (QFileInfo(binary.filePath(QStringLiteral("CMakeCache.txt"))).isFile())
        return {binary.path(), installed};
    return {installed};
}

void PluginLibrary::setSearchFolders(const QStringList& folders)
{
    ChosenPluginFolders& chosen = chosenPluginFolders();
    const QMutexLocker lock(&chosen.mutex);
    chosen.folders = folders;
}

QString PluginLibrary::find(const QString& fileName, const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(fileName);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

QFunctionPointer PluginLibrary::loadEntry(const QString& path, const char* entryName, QString* problem)
{
    auto* library = new QLibrary(path);
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    const QFunctionPointer entry = library->resolve(entryName);
    if (!entry) {
        if (problem)
            *problem = library->errorString();
        delete library;
        return nullptr;
    }
    // Never unloaded: what the plug-in made may live until the process ends.
    return entry;
}

OnDemandPlugin::OnDemandPlugin(QString fileName, const char* entryName)
    : m_fileName(std::move(fileName)), m_entryName(entryName)
{
}

QFunctionPointer OnDemandPlugin::entry()
{
    const QMutexLocker lock(&m_mutex);
    if (m_attempted)
        return m_entry;
    m_attempted = true;
    const QStringList folders = PluginLibrary::searchFolders();
    const QString path = PluginLibrary::find(m_fileName, folders);
    if (path.isEmpty()) {
        qCDebug(lcPluginLibrary, "No %s in %s", qUtf8Printable(m_fileName), qUtf8Printable(folders.join(QStringLiteral(", "))));
        return nullptr;
    }
    QString problem;
    m_entry = PluginLibrary::loadEntry(path, m_entryName, &problem);
    if (!m_entry)
        qCWarning(lcPluginLibrary, "%s did not load: %s", qUtf8Printable(m_fileName), qUtf8Printable(problem));
    return m_entry;
}

bool OnDemandPlugin::isInstalled() const
{
    return !PluginLibrary::find(m_fileName, PluginLibrary::searchFolders()).isEmpty();
}

void OnDemandPlugin::forget()
{
    const QMutexLocker lock(&m_mutex);
    m_attempted = false;
    m_entry = nullptr;
}
