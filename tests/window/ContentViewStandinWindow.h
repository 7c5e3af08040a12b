#pragma once

#include "app/AppState.h"
#include "app/BootProgressModel.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "window/ContentViewStandin.h"
#include "window/RootView.h"

#include <QByteArray>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSize>
#include <QTest>

class ContentView;

// What the window's tests that keep one stand-in for a whole class add to ContentViewStandin:
// the class's interpreter, a reply with its status and thread header, and the main window as
// the application shows it.
namespace ContentViewStandin {

// Once per test class: the supervisor runs the stand-in from the test interpreter on loopback.
inline void prepareClass()
{
    PythonBackend::setTestHostOverride(false);
    BackendTestSupport::installInterpreter();
}

inline void finishClass()
{
    PythonBackend::setTestHostOverride(std::nullopt);
}

struct Reply
{
    int status = 0;
    QJsonDocument document;
    QByteArray currentThread; // "X-Kavo-Current-Thread-Id"
};

// A JSON request to the stand-in with the app's token; the path may carry a query.
inline Reply fetchReply(const PythonBackend& backend, const QByteArray& method, const QString& path,
                        const QJsonObject& payload = {})
{
    QNetworkAccessManager network;
    QUrl url = backend.baseURL().value_or(QUrl());
    const qsizetype query = path.indexOf(u'?');
    url.setPath(QLatin1Char('/') + path.left(query < 0 ? path.size() : query));
    if (query >= 0)
        url.setQuery(path.mid(query + 1));
    QNetworkRequest request(url);
    request.setRawHeader("X-Auth-Token", backend.authToken().toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const QByteArray data = payload.isEmpty() ? QByteArray() : QJsonDocument(payload).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = network.sendCustomRequest(request, method, data);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.document = QJsonDocument::fromJson(reply->readAll());
    result.currentThread = reply->rawHeader("X-Kavo-Current-Thread-Id");
    reply->deleteLater();
    return result;
}

// The main window as the application shows it: a root view over the running stand-in, shown,
// active and appeared.
struct MainWindow
{
    AppState appState;
    BootProgressModel boot{{}, {}, false};
    RootView root;

    MainWindow(PythonBackend* backend, QSize size)
        : root(backend, &appState, nullptr, &boot)
    {
        root.resize(size);
        root.show();
        root.activateWindow();
        // Popups close when another window takes the focus: let the window settle first.
        (void)QTest::qWaitForWindowActive(&root);
        root.appear();
    }

    ContentView* content() const { return root.contentView(); }
};

} // namespace ContentViewStandin
