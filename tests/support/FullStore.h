#pragma once

#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// A full disk under the real stand-in without mounting one: its store refuses to grow.

inline const QString kFullStoreText = QStringLiteral("The disk is full. Free some space on it, then try again.");

// Makes the store of the ready `backend` full, or gives it room again; whether it took that.
inline bool setStoreFull(PythonBackend& backend, bool full)
{
    const QByteArray body = QJsonDocument(QJsonObject{{"full", full}}).toJson(QJsonDocument::Compact);
    return BackendTestSupport::request("POST", BackendTestSupport::endpoint(backend, "test/storage/full"), backend.authToken(), body)
               .status
           == 200;
}

// How many requests `backend` has answered that the disk is full; -1 when it did not say.
inline int fullStoreAnswers(PythonBackend& backend)
{
    const BackendTestSupport::HttpResult reply =
        BackendTestSupport::request("GET", BackendTestSupport::endpoint(backend, "test/storage/full"), backend.authToken());
    return reply.status == 200 ? reply.body.value(QStringLiteral("disk_full_answers")).toInt(-1) : -1;
}
