#pragma once

#include "app/BackendEndpointRef.h"
#include "chat/engine/WebUnlockOffer.h"
#include "chat/engine/WebUnlockUIState.h"
#include "platform/OwnedTask.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

class BackendEndpoint;
class WebUnlockStateStore;

// The actions of one web-unlock card: start the unlock in a browser, skip the site, open the
// page, and put away a card whose site is given up. The state itself lives in the store, so
// every card of the same conversation and site shows the same.
class WebUnlockCardModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRequestTimeout{15000};

    WebUnlockCardModel(BackendEndpoint* backend, WebUnlockOffer offer, QString threadID, WebUnlockStateStore* store = nullptr,
                       QObject* parent = nullptr);

    const WebUnlockOffer& offer() const { return m_offer; }
    const QString& threadID() const { return m_threadID; }
    WebUnlockUIState state() const;
    const std::optional<QString>& localError() const { return m_localError; }
    bool isDismissed() const { return m_dismissed; }
    // A start or skip request is on its way.
    bool isSending() const { return m_startTask.isRunning() || m_skipTask.isRunning(); }

    QString titleText() const;
    static QString statusText(const WebUnlockUIState& state);
    // The user text of a backend error code; nothing for no code.
    static std::optional<QString> errorText(const QString& code);

    // What the card shows, by state.
    bool showsUnlock() const;
    bool showsWaiting() const;
    bool showsSkip() const;
    bool showsDismiss() const;

    void appeared();
    void startUnlock();
    void skipUnlock();
    void dismiss();
    void openInBrowser();

    // Tests point the requests at their own session.
    void setSession(QNetworkAccessManager* session) { m_session = session; }

signals:
    void changed();
    void dismissed();

private:
    void setState(const WebUnlockUIState& state);
    void setLocalError(const std::optional<QString>& error);

    BackendEndpointRef m_backend;
    WebUnlockOffer m_offer;
    QString m_threadID;
    QPointer<WebUnlockStateStore> m_store;
    QPointer<QNetworkAccessManager> m_session;
    std::optional<QString> m_localError;
    bool m_dismissed = false;
    OwnedTask m_startTask;
    OwnedTask m_skipTask;
};
