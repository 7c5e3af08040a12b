#pragma once

#include "window/LiveViewWebContent.h"

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QTimer;
class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

// What the live page may post: the injected shim turns the page's
// `window.webkit.messageHandlers.<name>.postMessage(body)` into a call of `postMessage` over the
// web channel.
class LiveViewScriptBridge : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void postMessage(const QString& name, const QJsonValue& body);

signals:
    void messageReceived(const QString& name, const QJsonValue& body);
};

// The live page in a web engine view: an off-the-record profile of its own (nothing of the page
// is kept on disk), the session cookie "kavo_auth" set before every full load, navigation kept on
// the backend's own origin, the motion stylesheet injected at document start, thread switches
// handed to the loaded page by script, and the page's image requests passed to the host.
class LiveViewWebView : public LiveViewWebContent
{
    Q_OBJECT
public:
    LiveViewWebView(const Setup& setup, QWidget* parent = nullptr);
    ~LiveViewWebView() override;

    // Registers this view as the live view panel's web view.
    static void install();
    static Factory factory();

    QString currentThreadID() const override { return m_currentThreadID; }
    void setThreadID(const QString& threadID) override;

    QWebEnginePage* page() const { return m_page; }
    // How many full loads (cookie, then page) have started.
    int fullLoadCount() const { return m_fullLoads; }

    // The script that installs `window.webkit.messageHandlers` over the web channel.
    static QString messageShimScript();
    // `script` run once the document has its root element.
    static QString whenDocumentExists(const QString& script);
    // The switch script run so that its outcome is known: true when it ran, else the error text.
    static QString guardedScript(const QString& script);

signals:
    // A page image message was dropped (wrong shape or bytes).
    void imageMessageDropped();
    // A full load started (the first one, or a reload after a failed thread switch).
    void fullLoadStarted(const QUrl& url);

private:
    void setAuthCookieAndLoad(const QString& threadID);
    void loadPage(const QString& threadID);
    void switchThread(const QString& threadID);
    void handleScriptMessage(const QString& name, const QJsonValue& body);

    Setup m_setup;
    QString m_currentThreadID;
    QString m_pendingLoadThreadID;
    int m_fullLoads = 0;
    QWebEngineProfile* m_profile = nullptr;
    QWebEnginePage* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
    QWebChannel* m_channel = nullptr;
    LiveViewScriptBridge* m_bridge = nullptr;
    QTimer* m_cookieWait = nullptr;
};
