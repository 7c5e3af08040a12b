#pragma once

#include <QString>
#include <QStringList>

// The folders that may never be on the agent's list of readable folders, judged on the canonical
// path: the too-broad folders, system trees, key and credential stores under the home folder
// (.ssh, .aws, .config, .gnupg, keyrings…) and ~/.kavo/plugins. The backend refuses the same.
namespace AllowedDirectoryRules {

bool isForbidden(const QString& path);
// "This folder can never be allowed: …".
QString refusalText();
// Where the folder chooser opens: beside the folder added last (its parent) while that parent
// exists, else the home folder; never the process's working folder.
QString chooserStartFolder(const QStringList& allowedDirs);

} // namespace AllowedDirectoryRules
