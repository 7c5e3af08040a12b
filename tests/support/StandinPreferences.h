#pragma once

#include "app/PreferencesViewModel.h"
#include "support/ReadyEndpoint.h"
#include "support/StandinBackend.h"
#include "support/StandinTestRoutes.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QSignalSpy>

#include <memory>

// The stand-in on loopback with a ready endpoint, for tests of what reads and writes the
// backend's preferences: start() in initTestCase, stop() in cleanupTestCase.
class StandinPreferences
{
public:
    bool start()
    {
        if (!m_backend.start())
            return false;
        m_endpoint = readyEndpoint(m_backend);
        return true;
    }

    void stop()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    QString standardError() const { return m_backend.standardError(); }
    BackendEndpoint* endpoint() const { return m_endpoint.get(); }

    // A direct call of a stand-in route (callStandinRoute).
    int call(const QByteArray& method, const QString& path, const QJsonObject& body = {}, QJsonObject* reply = nullptr)
    {
        return callStandinRoute(m_backend, method, path, body, reply);
    }

    // The preferences the stand-in holds.
    QJsonObject stored()
    {
        QJsonObject reply;
        call("GET", QStringLiteral("/preferences"), {}, &reply);
        return reply;
    }

    // Points `store` at the stand-in and loads it; false when no answer came.
    bool load(PreferencesViewModel& store)
    {
        store.setBackend(m_endpoint.get());
        QSignalSpy loaded(&store, &PreferencesViewModel::loadFinished);
        store.loadPreferences(m_endpoint.get());
        return loaded.wait(30000);
    }

    // Points `store` at the stand-in and waits until the values it read are in place (its load
    // token moved); false when they did not come.
    bool fill(PreferencesViewModel& store)
    {
        store.setBackend(m_endpoint.get());
        QSignalSpy filled(&store, &PreferencesViewModel::preferencesLoadTokenChanged);
        store.loadPreferences(m_endpoint.get());
        return filled.wait(20000);
    }

    // `key` as a freshly filled store reads it; undefined when absent or not read.
    QJsonValue storedValue(const QString& key)
    {
        PreferencesViewModel reader;
        if (!fill(reader))
            return {};
        return reader.preferenceRawValue(key).value_or(QJsonValue());
    }

private:
    StandinBackend m_backend;
    OwnedEndpoint m_endpoint;
};
