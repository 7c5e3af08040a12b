#pragma once

#include "platform/OwnedTask.h"
#include "trust/AboutYouClient.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <optional>

// The one holder of the About You unlock ticket and its expiry for the whole process. Unlocking
// asks for the owner check every time, then for a ticket; locking forgets the ticket at once and
// tells the backend when it can. A lock epoch, advanced by every lock, discards an unlock that
// finishes after a lock that came while it was waiting.
class AboutYouAuthSession
{
public:
    static AboutYouAuthSession& shared();

    // The ticket while it is stored and its expiry lies strictly after now; nothing otherwise.
    std::optional<QString> currentTicket() const;
    // The stored expiry, whether or not it has passed.
    std::optional<QDateTime> expiresAt() const { return m_expiresAt; }
    quint64 lockEpoch() const { return m_lockEpoch; }
    // The stored ticket, valid or not (it may still sit in a log line), for redacting
    // diagnostics reports; empty while locked.
    QStringList currentTicketForRedaction() const;

    // Success, or `authenticationFailed` (owner not verified), `transport` (the ticket request
    // failed, with its text) or `locked` (a lock came while it waited). Never throws for these.
    QCoro::Task<AboutYouResult<AboutYouDone>> unlock(CancelToken token, AboutYouClient client);
    // Forgets the ticket; with a client and a stored ticket (expired or not) the backend is told,
    // in the background, and its answer is ignored.
    void lock(const std::optional<AboutYouClient>& client);

    // The current time of the whole About You subsystem; tests move it.
    static QDateTime now();
    static void setClockForTesting(std::function<QDateTime()> clock);

private:
    AboutYouAuthSession() = default;

    std::optional<QString> m_ticket;
    std::optional<QDateTime> m_expiresAt;
    quint64 m_lockEpoch = 0;
};
