#pragma once

#include "support/StandinBackend.h"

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
