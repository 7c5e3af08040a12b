#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The body of the request that files a new vault note ("captures", POST): its text and title, its
// tags, and its project and folder when given (else where the backend puts new notes).
QJsonObject vaultNewNoteBody(const QString& title, const QString& text, const QStringList& tags, const QString& projectID,
                             const QString& section);
