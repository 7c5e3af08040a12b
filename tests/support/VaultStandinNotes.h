#pragma once

#include "activity/InboxRowParsers.h"
#include "app/BackendTestHttp.h"
#include "app/StaticBackendEndpoint.h"
#include "support/StandinBackend.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

// The stand-in with an endpoint naming it and the notes a vault test files there, as the list
// holds them. Vault fixtures build their column or navigator inputs on top.
struct VaultStandinNotes
{
    StandinBackend backend;
    StaticBackendEndpoint endpoint;
    QList<ProactiveInboxItem> items;

    bool start()
    {
        if (!backend.start())
            return false;
        endpoint.setReady(backend.baseUrl(), backend.token());
        return true;
    }

    BackendTestSupport::HttpResult send(const QByteArray& method, const QString& path, const QJsonObject& body = {}) const
    {
        QUrl url = backend.baseUrl();
        url.setPath(QStringLiteral("/") + path);
        const QByteArray data = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
        return BackendTestSupport::request(method, url, backend.token(), data);
    }

    // A filed vault note with this title and body, added to `items`.
    ProactiveInboxItem fileNote(const QString& title, const QString& body)
    {
        const QJsonObject metadata{{QStringLiteral("triage_state"), QStringLiteral("filed")},
                                   {QStringLiteral("allow_duplicate"), true}};
        const BackendTestSupport::HttpResult created =
            send("POST", QStringLiteral("captures"),
                 {{QStringLiteral("text"), body}, {QStringLiteral("title"), title},
                  {QStringLiteral("source"), QStringLiteral("vault")}, {QStringLiteral("metadata"), metadata}});
        ProactiveInboxItem note = parseCaptureRow(created.body.value(QStringLiteral("capture")).toObject()).value();
        items.append(note);
        return note;
    }
};
