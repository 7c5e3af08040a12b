#pragma once

#include "app/AwaitTask.h"
#include "app/BackendEndpoint.h"
#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "support/StandinBackend.h"

#include <QJsonObject>
#include <QSignalSpy>

#include <memory>

// The stand-in backend with a ready endpoint for it, and the preference loads and saves that
// settings tests make against it. Start it in initTestCase and stop it in cleanupTestCase.
class StandinStore
{
public:
    // Starts the stand-in; false when it did not come up (standardError() says why).
    bool start()
    {
        if (!m_backend.start())
            return false;
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(PythonBackend::State::ready());
        return true;
    }
    void stop()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    StandinBackend& backend() { return m_backend; }
    StaticBackendEndpoint* endpoint() const { return m_endpoint.get(); }
    QString standardError() const { return m_backend.standardError(); }

    // Points `model` at `endpoint` and waits for one load to end, whether or not it succeeded
    // (a scripted backend may refuse it); false when none ended.
    static bool finishLoad(PreferencesViewModel& model, BackendEndpoint* endpoint)
    {
        QSignalSpy loaded(&model, &PreferencesViewModel::loadFinished);
        model.setBackend(endpoint);
        model.loadPreferences(endpoint);
        return loaded.wait(30000);
    }

    // Points `model` at the stand-in and waits for a load that filled it; false without one.
    bool loadInto(PreferencesViewModel& model) const
    {
        model.setBackend(m_endpoint.get());
        QSignalSpy loaded(&model, &PreferencesViewModel::preferencesLoadTokenChanged);
        model.loadPreferences(m_endpoint.get());
        return loaded.wait(20000);
    }

    // The preferences the stand-in holds now, read by a store of their own (empty when the
    // read failed).
    QJsonObject stored() const
    {
        PreferencesViewModel reader;
        if (!loadInto(reader))
            return {};
        return reader.prefs();
    }

    // Saves `changes` through a store of its own; whether the stand-in took them.
    bool seed(const QJsonObject& changes) const
    {
        PreferencesViewModel writer;
        writer.setBackend(m_endpoint.get());
        return awaitTask<bool>([&writer, changes](CancelToken token) { return writer.saveAndWait(token, changes); })
            .value_or(false);
    }

private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
};
