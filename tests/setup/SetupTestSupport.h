#pragma once

#include "support/StandinBackend.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>

// Sends one request straight to the stand-in backend, as a test host; the HTTP status (0 when
// none came) and the reply body.
inline std::pair<int, QJsonObject> callStandin(const StandinBackend& backend, const QByteArray& method, const QString& path,
                                               const QJsonObject& body = {})
{
    QNetworkAccessManager session;
    QNetworkRequest request(backend.baseUrl().resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("X-Auth-Token", backend.token().toUtf8());
    QNetworkReply* reply = method == "GET" ? session.get(request)
                                           : session.sendCustomRequest(request, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 15000))
        return {0, {}};
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return {status, object};
}

// The recommended run's start: short tool steps on the stand-in, and no model downloaded or
// chosen yet (the simulated server keeps its models on disk).
inline void prepareRecommendedSetupHome()
{
    qputenv("KAVO_STANDIN_SETUP_SECONDS", "0.2");
    QDir(QDir::homePath() + "/.kavo/mlx").removeRecursively();
    QDir(QDir::homePath() + "/.kavo/mlx-serve").removeRecursively();
    QFile::remove(QDir::homePath() + "/.kavo/app_prefs.json");
}
