#pragma once

// Plain HTTP calls of the integration tests, waited for on a local event loop.

#include <QByteArray>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

namespace BackendTestSupport {

struct HttpResult
{
    int status = 0;
    QJsonObject body;
    // The reply as it came, for replies that are no object.
    QByteArray data;
};

inline HttpResult request(const QByteArray& method, const QUrl& url, const QString& token = {},
                          const QByteArray& body = {})
{
    QNetworkAccessManager network;
    QNetworkRequest req(url);
    if (!token.isEmpty())
        req.setRawHeader("X-Auth-Token", token.toUtf8());
    if (!body.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = network.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, reply, &QNetworkReply::abort);
    loop.exec();
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.data = reply->readAll();
    result.body = QJsonDocument::fromJson(result.data).object();
    reply->deleteLater();
    return result;
}

} // namespace BackendTestSupport
