#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Kavo's plug-in libraries hold the large engines (the web engine, text recognition, speech
// recognition), so that the program starts without mapping them and their libraries. Each is
// loaded the first time its feature is used and stays loaded for the life of the process.
namespace PluginLibrary {

// Where plug-ins are looked for: searchFoldersFrom() the binary's folder, or the folders a process
// chose (tests choose the build folder).
QStringList searchFolders();
void setSearchFolders(const QStringList& folders);
// An installed binary's plug-ins lie in the installed plug-in folder relative to it, and only
// there (never among the programs in its own folder); a build tree's (its folder holds
// CMakeCache.txt) lie beside the binary, then in that folder.
QStringList searchFoldersFrom(const QString& binaryFolder);
// The installed plug-in folder relative to the installed binary's (set by the build).
QString installedFolderFromBinary();

// The first of `folders` holding `fileName`, as a path; empty when none does.
QString find(const QString& fileName, const QStringList& folders);

// Loads the plug-in at `path` with every symbol bound at load (so one that does not fit this
// binary fails here, not at a later call) and returns its entry point `entryName`; nullptr when it
// does not load, with the loader's reason in `problem`. Safe on any thread.
QFunctionPointer loadEntry(const QString& path, const char* entryName, QString* problem);

} // namespace PluginLibrary

// One plug-in, loaded on the first call of entry() and remembered, a failure as well (each
// logged once). Safe on any thread.
class OnDemandPlugin
{
public:
    OnDemandPlugin(QString fileName, const char* entryName);

    // The plug-in's entry point; nullptr when it is not installed or does not load.
    QFunctionPointer entry();
    // Whether its file lies in the search folders, without loading it.
    bool isInstalled() const;
    // The next entry() looks and loads again (a loaded library stays loaded); for tests.
    void forget();

private:
    const QString m_fileName;
    const char* const m_entryName;
    QMutex m_mutex;
    bool m_attempted = false;
    QFunctionPointer m_entry = nullptr;
};
