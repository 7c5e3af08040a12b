#pragma once

#include "app/BootWindowController.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "platform/UserDefaults.h"
#include "support/ForgetComposerDrafts.h"
#include "support/TestFixtures.h"

#include <QByteArray>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QTest>

#include <memory>

// What the main window's tests share about the stand-in backend their supervisor runs: a fresh
// start for each test, and the stand-in's own routes asked directly.
namespace ContentViewStandin {

// No boot window, no stored values or unsent texts, the onboarding finished.
inline void resetWindowState()
{
    BootWindowController::shared().resetForTesting();
    for (const QString& key : UserDefaults::standard().keys())
        UserDefaults::standard().remove(key);
    forgetComposerDrafts();
    seedFinishedOnboarding();
}

// The raw JSON of a stand-in reply (lists included), and its status when asked.
inline QJsonDocument fetch(const PythonBackend& backend, const QByteArray& method, const QString& path,
                           const QJsonObject& body = {}, int* status = nullptr)
{
    QNetworkAccessManager network;
    QNetworkRequest request(BackendTestSupport::endpoint(backend, path));
    request.setRawHeader("X-Auth-Token", backend.authToken().toUtf8());
    QByteArray bytes;
    if (!body.isEmpty()) {
        bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    }
    QNetworkReply* reply = network.sendCustomRequest(request, method, bytes);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    reply->deleteLater();
    return document;
}

// Starts the backend through its supervisor and ends its onboarding; the store lives on from one
// test to the next.
inline void startReadyBackend(std::unique_ptr<PythonBackend>& backend)
{
    backend = std::make_unique<PythonBackend>();
    backend->start();
    QTRY_VERIFY_WITH_TIMEOUT(backend->state().isReady(), 20000);
    fetch(*backend, "POST", "onboarding/complete");
}

} // namespace ContentViewStandin
