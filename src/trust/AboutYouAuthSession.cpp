#include "trust/AboutYouAuthSession.h"

#include "platform/DeviceOwnerAuthenticator.h"

namespace {

std::function<QDateTime()>& aboutYouClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// The backend is told about a lock without anyone waiting: the session is already locked.
QCoro::Task<> tellBackendAboutYouLocked(AboutYouClient client, QString ticket)
{
    CancelToken token;
    try {
        QCoro::Task<AboutYouResult<AboutYouDone>> sending = client.lock(token, ticket);
        co_await std::move(sending);
    } catch (const TaskCancelled&) {
    }
}

} // namespace

AboutYouAuthSession& AboutYouAuthSession::shared()
{
    static AboutYouAuthSession session;
    return session;
}

QDateTime AboutYouAuthSession::now()
{
    if (aboutYouClock())
        return aboutYouClock()();
    return QDateTime::currentDateTimeUtc();
}

void AboutYouAuthSession::setClockForTesting(std::function<QDateTime()> clock)
{
    aboutYouClock() = std::move(clock);
}

std::optional<QString> AboutYouAuthSession::currentTicket() const
{
    if (!m_ticket || !m_expiresAt || !(*m_expiresAt > now()))
        return std::nullopt;
    return m_ticket;
}

QCoro::Task<AboutYouResult<AboutYouDone>> AboutYouAuthSession::unlock(CancelToken token, AboutYouClient client)
{
    const quint64 epoch = m_lockEpoch;
    const std::shared_ptr<DeviceOwnerAuthenticator> authenticator = DeviceOwnerAuthenticator::current();
    if (!authenticator || !authenticator->canEvaluate())
        co_return AboutYouError::ownerCheckUnavailable();
    QCoro::Task<bool> asking = requireDeviceOwnerAuth(QStringLiteral("unlock About You"));
    const bool verified = co_await token.task(std::move(asking));
    if (!verified)
        co_return AboutYouError::authenticationFailed();
    QCoro::Task<AboutYouResult<AboutYouTicket>> requesting = client.unlock(token);
    const AboutYouResult<AboutYouTicket> reply = co_await token.task(std::move(requesting));
    if (!reply.ok())
        co_return AboutYouError::transport(reply.error().userText());
    if (epoch != m_lockEpoch) {
        // Locked while the owner check or the request was under way: that lock wins. The
        // backend is told, so the unused ticket does not stay valid there.
        tellBackendAboutYouLocked(client, reply.value().ticket);
        co_return AboutYouError::locked();
    }
    m_ticket = reply.value().ticket;
    m_expiresAt = now().addMSecs(reply.value().expiresIn * 1000);
    co_return AboutYouDone{};
}

void AboutYouAuthSession::lock(const std::optional<AboutYouClient>& client)
{
    ++m_lockEpoch;
    const std::optional<QString> ticket = std::exchange(m_ticket, std::nullopt);
    m_expiresAt.reset();
    if (ticket && client)
        tellBackendAboutYouLocked(*client, *ticket);
}

QStringList AboutYouAuthSession::currentTicketForRedaction() const
{
    if (!m_ticket || m_ticket->isEmpty())
        return {};
    return {*m_ticket};
}
