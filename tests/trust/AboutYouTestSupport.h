#pragma once

#include "app/StaticBackendEndpoint.h"
#include "platform/DeviceOwnerAuthenticator.h"
#include "support/ScriptedPrompts.h"
#include "support/StandinBackend.h"
#include "trust/AboutYouAuthSession.h"
#include "TrustTestSupport.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// What the About You tests share: a scripted owner check, a clock the test moves, and a session
// that is locked again when the test ends.
class AboutYouTestScope
{
public:
    AboutYouTestScope()
    {
        m_previous = DeviceOwnerAuthenticator::setCurrent(authenticator);
        AboutYouAuthSession::setClockForTesting([offset = m_offset] {
            return QDateTime::currentDateTimeUtc().addSecs(*offset);
        });
        AboutYouAuthSession::shared().lock(std::nullopt);
    }
    ~AboutYouTestScope()
    {
        AboutYouAuthSession::shared().lock(std::nullopt);
        AboutYouAuthSession::setClockForTesting({});
        DeviceOwnerAuthenticator::setCurrent(m_previous);
    }

    // Moves the About You clock forward.
    void advance(qint64 seconds) { *m_offset += seconds; }

    std::shared_ptr<ScriptedOwnerAuthenticator> authenticator = std::make_shared<ScriptedOwnerAuthenticator>();

private:
    std::shared_ptr<qint64> m_offset = std::make_shared<qint64>(0);
    std::shared_ptr<DeviceOwnerAuthenticator> m_previous;
};

// Runs a task to its end on the test's event loop.
template<typename T>
T runAboutYou(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The stand-in with a ready endpoint, on a profile of its own (a home folder per test function).
struct AboutYouStandin
{
    QTemporaryDir home;
    StandinBackend backend;
    StaticBackendEndpoint endpoint;

    bool start()
    {
        const QByteArray previous = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        const bool started = backend.start();
        qputenv("HOME", previous);
        if (!started)
            return false;
        endpoint.setReady(backend.baseUrl(), backend.token());
        return true;
    }

    // A test route of the stand-in (seeding).
    bool seed(const QString& path, const char* json)
    {
        return TrustTestSupport::standinRequest(&endpoint, path, "POST", TrustTestSupport::json(json)).isOK();
    }
};
