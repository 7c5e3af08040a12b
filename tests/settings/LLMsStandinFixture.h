#pragma once

#include "app/KavoNotifications.h"
#include "app/PreferencesViewModel.h"
#include "platform/Notifications.h"
#include "support/ReadyEndpoint.h"
#include "support/StandinBackend.h"
#include "support/StandinTestRoutes.h"

#include <QJsonObject>
#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <memory>

// What the Models pane's test classes share: the stand-in with a ready endpoint on it, a store
// loaded from it, and direct calls of its routes. A test class derives from it beside QObject.
class LLMsStandinFixture
{
protected:
    StandinBackend m_backend;
    OwnedEndpoint m_endpoint;
    QString m_localEngineURL;

    // For initTestCase: false when the stand-in did not start (standinError() says why).
    bool startStandin()
    {
        if (!m_backend.start())
            return false;
        m_endpoint = readyEndpoint(m_backend);
        m_localEngineURL = storedPreferences().value(QStringLiteral("local_engine_base_url")).toString();
        return true;
    }
    // The local engine's address the stand-in holds (a test host's is never the usual one).
    QString localEngineURL() const { return m_localEngineURL; }
    QByteArray standinError() const { return m_backend.standardError().toLocal8Bit(); }
    void stopStandin()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    static void loadStore(PreferencesViewModel& store, BackendEndpoint* endpoint)
    {
        store.setBackend(endpoint);
        QSignalSpy loaded(&store, &PreferencesViewModel::loadFinished);
        store.loadPreferences(endpoint);
        QVERIFY(loaded.wait(30000));
    }

    // A request straight to the stand-in (test-host routes); the reply's JSON object.
    QJsonObject standin(const QByteArray& method, const QString& path, const QJsonObject& body = {})
    {
        QJsonObject reply;
        callStandinRoute(m_backend, method, path, body, &reply);
        return reply;
    }

    QJsonObject storedPreferences() { return standin("GET", QStringLiteral("/preferences")); }
};

// A store on an address nothing answers: every request fails and every save is refused.
class UnansweredPreferences : public PreferencesViewModel
{
public:
    UnansweredPreferences() { setBackend(m_gone.get()); }

private:
    const OwnedEndpoint m_gone = readyEndpoint(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("t"));
};

// Counts the announcements that the active model changed, while it lives.
class ActiveModelAnnouncements
{
public:
    ActiveModelAnnouncements()
    {
        Notifications::addObserver(KavoNotification::activeModelChanged, &m_observing,
                                   [this](const Notification&) { ++m_count; });
    }
    int count() const { return m_count; }

private:
    QObject m_observing;
    int m_count = 0;
};
