#pragma once

#include <QFile>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

// Small helpers that tests of every area share.

// Writes `contents` to `path` (replacing what was there) and, when given, sets its permissions.
// Returns the file's URL, or an empty URL when it could not be written.
QUrl writeTestFile(const QString& path, const QByteArray& contents,
                   std::optional<QFile::Permissions> permissions = std::nullopt);

// The permission bits (0777) of `path`, following links; -1 when it cannot be read.
int fileMode(const QString& path);

// Where a test saves a screenshot to look at: <temp>/kavo-shots/<name>.png (the folder is made).
QString shotPath(const QString& name);

// The object that `json` holds; empty when it is not a JSON object.
QJsonObject jsonObject(const QByteArray& json);

// What a user who has been through the first launch has in ~/.kavo: the current agreement
// accepted and setup recorded as finished, so the main window opens on its main content.
// Defined over the settings area (FinishedOnboarding.cpp): only tests of areas that reach it link it.
void seedFinishedOnboarding();
