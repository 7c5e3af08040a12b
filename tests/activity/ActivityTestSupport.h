#pragma once

#include "activity/ActivityViewModel.h"
#include "app/BackendTestHttp.h"
#include "support/ReadyEndpoint.h"
#include "support/StandinBackend.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <memory>

// The stand-in backend and an endpoint that names it, for the activity model's integration tests.
struct ActivityStandin
{
    StandinBackend backend;

    bool start()
    {
        if (!backend.start())
            return false;
        m_endpoint = readyEndpoint(backend);
        return true;
    }

    // Null until start() succeeds.
    BackendEndpoint* endpoint() const { return m_endpoint.get(); }

    QUrl url(const QString& path) const
    {
        QUrl joined = backend.baseUrl();
        joined.setPath(QStringLiteral("/") + path);
        return joined;
    }

    // Sends JSON written with single quotes for double quotes; the reply's status and object.
    BackendTestSupport::HttpResult send(const QByteArray& method, const QString& path, const QString& json = {}) const
    {
        QString body = json;
        body.replace(u'\'', u'"');
        return BackendTestSupport::request(method, url(path), backend.token(), body.toUtf8());
    }

    int activitySubscribers() const
    {
        return send("GET", QStringLiteral("test/subscribers/activity")).body.value(QStringLiteral("count")).toInt();
    }

private:
    OwnedEndpoint m_endpoint;
};

// Intervals short enough for a test run.
inline ActivityViewModel::Timings quickActivityTimings()
{
    ActivityViewModel::Timings timings;
    timings.firstInboxCycleDelay = std::chrono::milliseconds(100);
    timings.inboxCycleInterval = std::chrono::milliseconds(400);
    timings.stalePrunePeriod = std::chrono::milliseconds(100);
    timings.reconnectInitialDelay = std::chrono::milliseconds(100);
    timings.reconnectMaxDelay = std::chrono::milliseconds(400);
    return timings;
}
