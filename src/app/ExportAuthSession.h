#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Remembers a successful device-owner check for a short grace period, so that several exports
// or shares in a row ask only once. Used on the GUI thread only.
class ExportAuthSession
{
public:
    using Clock = std::chrono::steady_clock;
    using Prompt = std::function<QCoro::Task<bool>(QString reason)>;

    static constexpr std::chrono::seconds ttl{300};

    // `now` and `prompt` are injectable; by default the monotonic clock and requireDeviceOwnerAuth.
    explicit ExportAuthSession(std::function<Clock::time_point()> now = {}, Prompt prompt = {});

    static ExportAuthSession& shared();

    // True without a prompt inside the grace period; otherwise asks and, on success,
    // starts a new grace period. A failure leaves an earlier grace period as it was.
    QCoro::Task<bool> authenticate(QString reason);
    void invalidate() { m_authorizedUntil.reset(); }

    std::optional<Clock::time_point> authorizedUntil() const { return m_authorizedUntil; }

private:
    std::function<Clock::time_point()> m_now;
    Prompt m_prompt;
    std::optional<Clock::time_point> m_authorizedUntil;
};
