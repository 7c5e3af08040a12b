#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

// Generic-password items in the user's keyring (Secret Service, through QtKeychain over
// libsecret), one per service and account name. There is no plaintext fallback: without a
// Secret Service every operation fails and its outcome says so. The keyring answers over D-Bus,
// so the operations are asynchronous and need the calling thread's event loop.
namespace Keychain {

enum class Status {
    Ok,
    NotFound,     // no item for this service and account
    Unavailable,  // no Secret Service on the session bus (or no session bus at all)
    AccessDenied, // the keyring is locked or refused access
    Failed,       // any other failure reported by the keyring
};

struct Outcome
{
    Status status = Status::Failed;
    // Why it failed, for the log and for the caller's own message. Never holds the secret.
    QString message;

    bool ok() const { return status == Status::Ok; }
};

struct ReadOutcome : Outcome
{
    std::optional<QByteArray> data;
};

// Replaces the item: the new one is written first (the keyring replaces an item of the same name
// in place), and only once it is stored does any other item of the service and account go, so a
// save that fails leaves the earlier item as it was.
QCoro::Task<Outcome> save(QString service, QString account, QByteArray data);
QCoro::Task<ReadOutcome> read(QString service, QString account);
// NotFound when there was nothing to delete.
QCoro::Task<Outcome> remove(QString service, QString account);

} // namespace Keychain

// The shared helpers callers use: true when the new item was added.
QCoro::Task<bool> keychainSave(QString service, QString account, QByteArray data);
// The item's data, or none (also when it does not exist or the keyring is unavailable).
QCoro::Task<std::optional<QByteArray>> keychainRead(QString service, QString account);
// True when an item was deleted; false when there was none.
QCoro::Task<bool> keychainDelete(QString service, QString account);
