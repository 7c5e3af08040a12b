#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/FolderGrantPrompter.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class BackendEndpoint;
class PythonBackend;

// Folders the agent may work in: "_config_allowed_dirs" in the backend's preferences, plus a
// remembered bookmark (the canonical path) of each folder the user picked.

inline constexpr char kAllowedDirsKey[] = "_config_allowed_dirs";
inline constexpr char kFolderBookmarksKey[] = "kavo_agent_allowed_dir_bookmarks_v1";

// Absolute, with "." and ".." resolved and no trailing "/" (links are not followed).
QString standardizedFolderPath(const QString& path);

// Whether `path` equals an allowed folder or lies inside one (entries trimmed and standardized).
bool isCoveredByAllowedFolder(const QString& path, const QStringList& allowedFolders);

// True for an empty path, for folders too broad to allow ("/", "/home", "/proc", the home
// folder…) and for anything inside "~/.ssh" or "~/.gnupg".
bool isDisallowedFolder(const QString& path);

// Remembers the folder's canonical path under its path; does nothing for a missing folder.
void saveFolderBookmark(const QString& folderPath);
// True when a bookmark of `path` exists and still leads to a folder (refreshed when it moved).
bool restoreFolderBookmark(const QString& path);

// The allowed folders, or nothing when they cannot be read.
QCoro::Task<std::optional<QStringList>> fetchAllowedDirectories(CancelToken token, BackendEndpointRef backend,
                                                                QPointer<QNetworkAccessManager> session = sharedLoopbackSession());
// Writes the whole list; true when the backend accepted it.
QCoro::Task<bool> saveAllowedDirectories(CancelToken token, QStringList folders, BackendEndpointRef backend,
                                         QPointer<QNetworkAccessManager> session = sharedLoopbackSession());

// Adds a folder to the allowed list on the user's behalf: the suggested folder when it is
// already allowed, else the folder the user chooses. The standardized path of the folder that
// is now allowed, or nothing.
QCoro::Task<std::optional<QString>> grantFolderAccess(CancelToken token, BackendEndpointRef backend,
                                                      QPointer<FolderGrantPrompter> prompter, QString title,
                                                      QString message, std::optional<QString> startDirectory,
                                                      std::optional<QString> suggestedPath,
                                                      QPointer<QNetworkAccessManager> session = sharedLoopbackSession());
QCoro::Task<std::optional<QString>> grantFolderAccess(CancelToken token, PythonBackend* backend,
                                                      QPointer<FolderGrantPrompter> prompter, QString title,
                                                      QString message, std::optional<QString> startDirectory,
                                                      std::optional<QString> suggestedPath);
