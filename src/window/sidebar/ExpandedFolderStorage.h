#pragma once

#include <QSet>
#include <QString>

class UserDefaults;

// The open folders of the conversation list, kept across launches as data holding a JSON array
// of folder ids sorted ascending; the key is absent while no folder is open.
inline const QString expandedFolderIDsKey = QStringLiteral("kavo_expanded_folder_ids_v1");

// The stored set; empty when nothing is stored or the value is not a JSON array of strings.
QSet<QString> loadExpandedFolderIDs(const UserDefaults& defaults);
QSet<QString> loadExpandedFolderIDs();
// Stores the set, or removes the key when it is empty.
void persistExpandedFolderIDs(const QSet<QString>& folderIDs, UserDefaults& defaults);
void persistExpandedFolderIDs(const QSet<QString>& folderIDs);
