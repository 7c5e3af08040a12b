#pragma once

#include "app/OwnerProof.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QString>
#include <QTest>
#include <QUrl>

// Shell commands allowed on the backend at `baseUrl`, as the device owner turns them on in the
// settings: a preferences save that carries the owner's proof. Whether the backend stored it.
inline bool allowShellCommands(const QUrl& baseUrl, const QString& token)
{
    QUrl url = baseUrl;
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + QStringLiteral("/preferences"));
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("allow_shell_execute"), true}}).toJson(QJsonDocument::Compact);
    quint32 nonce[4];
    QRandomGenerator::system()->fillRange(nonce);
    const QByteArray nonceHex = QByteArray(reinterpret_cast<const char*>(nonce), sizeof nonce).toHex();
    QNetworkAccessManager session;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("X-Auth-Token", token.toUtf8());
    request.setRawHeader(OwnerProof::kHeader,
                         OwnerProof::proofFor(nonceHex, token, "POST", url.path(QUrl::FullyEncoded).toUtf8(), body));
    QNetworkReply* answer = session.post(request, body);
    const bool finished = QTest::qWaitFor([answer] { return answer->isFinished(); }, 20000);
    const bool stored = finished && answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    delete answer;
    return stored;
}
