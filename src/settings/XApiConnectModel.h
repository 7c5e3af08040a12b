#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class BackendEndpoint;
class PaneAction;

// The X account's state and the backend-driven sign-in: status, start, the browser, polling
// until the backend reports an outcome, and disconnect. Widgets show `state()`.
class XApiConnectModel : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        QJsonObject status;
        bool isLoading = true;
        bool isConnecting = false;
        std::optional<QString> actionMessage;
        bool actionIsError = false;
        QStringList connectSteps;
        std::optional<QUrl> lastAuthorizeURL;

        bool isConnected() const;
        QString connectedUsername() const;
        QString tokenExpiryText() const;
        bool clientIDConfigured() const;
        bool clientSecretConfigured() const;
        QString portalCallbackURL() const;
    };

    // Opens a page in the user's browser; false when the system refused.
    using BrowserOpener = std::function<bool(const QUrl&)>;

    explicit XApiConnectModel(BackendEndpoint* backend, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    void setBrowserOpener(BrowserOpener opener) { m_opener = std::move(opener); }
    // What brings the application to the front after a sign-in ends (best effort).
    void setActivator(std::function<void()> activate) { m_activate = std::move(activate); }
    // The time a sign-in waits for an outcome (600 s).
    void setWaitLimit(std::chrono::milliseconds limit) { m_waitLimit = limit; }

    void loadStatus();
    void cancelStatusLoad();
    void startOAuth();
    void disconnect();
    void copyCallbackURL();
    void copySignInLink();

    // Whether the sign-in page may be opened: https, or http on a loopback host.
    static bool isOpenableAuthorizeURL(const QUrl& url);

signals:
    void changed();
    void statusLoaded();
    void flowEnded();

private:
    QCoro::Task<std::optional<QJsonObject>> fetchStatus(CancelToken token, QUrl base);
    QCoro::Task<> loadStatusBody(CancelToken token);
    QCoro::Task<> startOAuthBody(CancelToken token);
    QCoro::Task<> appendOAuthLogTail(CancelToken token, QUrl base);
    void appendStep(const QString& line);
    // Ends the sign-in with its outcome, an error unless told otherwise.
    void finishConnect(const QString& message, bool isError = true);
    void finishConnected(const QString& username);
    std::optional<QUrl> baseURL() const;
    void update() { emit changed(); }

    BackendEndpointRef m_backend;
    State m_state;
    BrowserOpener m_opener;
    std::function<void()> m_activate;
    std::chrono::milliseconds m_waitLimit{600000};
    PaneAction* m_statusLoad = nullptr;
    // The sign-in or the disconnect.
    PaneAction* m_flow = nullptr;
};
