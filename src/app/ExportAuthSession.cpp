#include "app/ExportAuthSession.h"

#include "platform/DeviceOwnerAuthenticator.h"

ExportAuthSession::ExportAuthSession(std::function<Clock::time_point()> now, Prompt prompt)
    : m_now(now ? std::move(now) : [] { return Clock::now(); })
    , m_prompt(prompt ? std::move(prompt) : [](QString reason) { return requireDeviceOwnerAuth(std::move(reason)); })
{
}

ExportAuthSession& ExportAuthSession::shared()
{
    static ExportAuthSession session;
    return session;
}

QCoro::Task<bool> ExportAuthSession::authenticate(QString reason)
{
    if (m_authorizedUntil && *m_authorizedUntil > m_now())
        co_return true;
    const bool ok = co_await m_prompt(std::move(reason));
    if (ok)
        m_authorizedUntil = m_now() + ttl;
    co_return ok;
}
