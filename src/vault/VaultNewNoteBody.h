#pragma once

#include "activity/ProactiveInboxItem.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The body of the request that files a new vault note ("captures", POST): its text and title, its
// tags, and its project and folder when given (else where the backend puts new notes).
QJsonObject vaultNewNoteBody(const QString& title, const QString& text, const QStringList& tags, const QString& projectID,
                             const QString& section);

// A new note the backend could not store (a full disk, say): it is listed and edited under a
// local id, and its first save that goes through stores it as a new note in its place.
ProactiveInboxItem vaultLocalNewNote(const QString& title, const QString& projectID, const QString& section);
bool isVaultLocalNoteID(const QString& id);
