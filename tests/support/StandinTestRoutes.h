#pragma once

#include "support/StandinBackend.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTest>
#include <QUrl>

// Calls a stand-in route directly (test-host routes, seeding), as another client would. The
// status, or 0 without an answer; `reply` gets the body when it is a JSON object.
inline int callStandinRoute(const StandinBackend& backend, const QByteArray& method, const QString& path,
                            const QJsonObject& body = {}, QJsonObject* reply = nullptr)
{
    QNetworkAccessManager session;
    QNetworkRequest request(backend.baseUrl().resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("X-Auth-Token", backend.token().toUtf8());
    QNetworkReply* answer = session.sendCustomRequest(request, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!QTest::qWaitFor([answer] { return answer->isFinished(); }, 20000))
        return 0;
    if (reply)
        *reply = QJsonDocument::fromJson(answer->readAll()).object();
    const int status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer->deleteLater();
    return status;
}

// A loopback address nothing listens on: a request there fails without an answer.
inline QUrl unreachableLoopbackURL()
{
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost))
        return {};
    const quint16 port = closed.serverPort();
    closed.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}
