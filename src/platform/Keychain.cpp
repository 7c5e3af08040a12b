#include "platform/Keychain.h"

#include "platform/Log.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <qt6keychain/keychain.h>

KAVO_LOGGING_CATEGORY(lcKeychain, "Keychain")

namespace {

using namespace std::chrono_literals;

// A keyring that shows an unlock prompt may take a while; past this the caller gets a failure.
constexpr auto kJobTimeout = 120s;

const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");

bool secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(kSecretServiceName);
    return registered.isValid() && registered.value();
}

Keychain::Outcome outcomeOf(QKeychain::Error error, const QString& detail)
{
    using Keychain::Status;
    switch (error) {
    case QKeychain::NoError:
        return {Status::Ok, {}};
    case QKeychain::EntryNotFound:
        return {Status::NotFound, QStringLiteral("No keychain item")};
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return {Status::AccessDenied, QStringLiteral("Keyring access denied: %1").arg(detail)};
    case QKeychain::NoBackendAvailable:
        return {Status::Unavailable, QStringLiteral("No Secret Service is available: %1").arg(detail)};
    default:
        break;
    }
    // libsecret reports a missing service as a generic error; ask the bus what is there.
    if (!secretServiceReachable())
        return {Status::Unavailable, QStringLiteral("No Secret Service is available: %1").arg(detail)};
    return {Status::Failed, QStringLiteral("Keyring error: %1").arg(detail)};
}

// Runs a job to its end. After a time-out the job is left to delete itself once it finishes,
// because libsecret still holds it until its own reply arrives.
// `onSuccess` reads what the job found while it still exists.
QCoro::Task<Keychain::Outcome> finish(QKeychain::Job* job, std::function<void(QKeychain::Job*)> onSuccess = {})
{
    job->setAutoDelete(false);
    auto finished = qCoro(job, &QKeychain::Job::finished, std::chrono::duration_cast<std::chrono::milliseconds>(kJobTimeout));
    job->start();
    const auto result = co_await std::move(finished);
    if (!result.has_value()) {
        job->setAutoDelete(true);
        co_return Keychain::Outcome{Keychain::Status::Failed, QStringLiteral("The keyring did not answer in time")};
    }
    const Keychain::Outcome outcome = outcomeOf(job->error(), job->errorString());
    if (outcome.ok() && onSuccess)
        onSuccess(job);
    job->deleteLater();
    co_return outcome;
}

void logFailure(const char* operation, const QString& service, const QString& account, const Keychain::Outcome& outcome)
{
    if (outcome.ok() || outcome.status == Keychain::Status::NotFound)
        return;
    qCWarning(lcKeychain).noquote() << operation << "failed for service" << service << "account"
                                    << Log::privateValue(account) << "-" << outcome.message;
}

} // namespace

namespace Keychain {

QCoro::Task<ReadOutcome> read(QString service, QString account)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    job->setInsecureFallback(false);
    ReadOutcome outcome;
    std::optional<QByteArray> data;
    // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
    std::function<void(QKeychain::Job*)> takeData = [&data](QKeychain::Job* finished) {
        data = static_cast<QKeychain::ReadPasswordJob*>(finished)->binaryData();
    };
    static_cast<Outcome&>(outcome) = co_await finish(job, std::move(takeData));
    outcome.data = std::move(data);
    logFailure("read", service, account, outcome);
    co_return outcome;
}

QCoro::Task<Outcome> save(QString service, QString account, QByteArray data)
{
    // The earlier item goes first; whether there was one does not matter.
    co_await remove(service, account);
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setInsecureFallback(false);
    job->setBinaryData(data);
    const Outcome outcome = co_await finish(job);
    logFailure("save", service, account, outcome);
    co_return outcome;
}

QCoro::Task<Outcome> remove(QString service, QString account)
{
    // The Secret Service reports a delete of nothing as success, so look first.
    const ReadOutcome existing = co_await read(service, account);
    if (!existing.ok())
        co_return static_cast<const Outcome&>(existing);
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    job->setInsecureFallback(false);
    const Outcome outcome = co_await finish(job);
    logFailure("delete", service, account, outcome);
    co_return outcome;
}

} // namespace Keychain

QCoro::Task<bool> keychainSave(QString service, QString account, QByteArray data)
{
    const Keychain::Outcome outcome = co_await Keychain::save(std::move(service), std::move(account), std::move(data));
    co_return outcome.ok();
}

QCoro::Task<std::optional<QByteArray>> keychainRead(QString service, QString account)
{
    const Keychain::ReadOutcome outcome = co_await Keychain::read(std::move(service), std::move(account));
    co_return outcome.data;
}

QCoro::Task<bool> keychainDelete(QString service, QString account)
{
    const Keychain::Outcome outcome = co_await Keychain::remove(std::move(service), std::move(account));
    co_return outcome.ok();
}
