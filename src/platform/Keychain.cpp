#include "platform/Keychain.h"

#include "platform/Log.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QList>
#include <QMap>
#include <QVariant>

#include <qt6keychain/keychain.h>

KAVO_LOGGING_CATEGORY(lcKeychain, "Keychain")

namespace {

using namespace std::chrono_literals;

// A keyring that shows an unlock prompt may take a while; past this the caller gets a failure.
constexpr auto kJobTimeout = 120s;

const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");
const QString kSecretServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kSecretServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kSecretItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
// How the keyring library marks an item stored as binary data (as every save here stores it).
const QString kBinaryItemType = QStringLiteral("base64");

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

QDBusMessage secretServiceMessage(const QString& path, const QString& interface, const QString& method,
                                  const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kSecretServiceName, path, interface, method);
    message.setArguments(arguments);
    return message;
}

// A search for the items of the service and account, by the attributes the keyring library
// writes (`type` adds how the data is stored).
QDBusMessage itemSearch(const QString& service, const QString& account, const QString& type = QString())
{
    static const bool registered = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        return true;
    }();
    Q_UNUSED(registered);
    QMap<QString, QString> attributes{{QStringLiteral("user"), account}, {QStringLiteral("server"), service}};
    if (!type.isEmpty())
        attributes.insert(QStringLiteral("type"), type);
    return secretServiceMessage(kSecretServicePath, kSecretServiceInterface, QStringLiteral("SearchItems"),
                                {QVariant::fromValue(attributes)});
}

// The call's reply on the session bus (an error reply when none came).
QCoro::Task<QDBusMessage> secretServiceCall(QDBusMessage message)
{
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(message));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

// The unlocked items a search found.
QList<QDBusObjectPath> unlockedItems(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
}

QDBusMessage defaultCollectionQuery()
{
    return secretServiceMessage(kSecretServicePath, kSecretServiceInterface, QStringLiteral("ReadAlias"),
                                {QStringLiteral("default")});
}

QDBusMessage itemDeletion(const QDBusObjectPath& item)
{
    return secretServiceMessage(item.path(), kSecretItemInterface, QStringLiteral("Delete"));
}

QList<QDBusObjectPath> itemsIn(QList<QDBusObjectPath> items, const QString& collection)
{
    items.removeIf([&collection](const QDBusObjectPath& item) { return !item.path().startsWith(collection + QLatin1Char('/')); });
    return items;
}

void logRemovalFailure(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        qCWarning(lcKeychain).noquote() << "An earlier keyring item could not be removed:" << reply.errorMessage();
}

QString defaultCollection(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QString();
    const QString path = qdbus_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    return path == u"/" ? QString() : path;
}

// After a save, the items of the service and account other than the one it wrote: an earlier one
// in another collection, or one stored as text, which a read would find before the new one. The
// save wrote a binary item into the default collection, replacing one there in place.
QCoro::Task<> removeEarlierItems(QString service, QString account)
{
    const QDBusMessage aliasReply = co_await secretServiceCall(defaultCollectionQuery());
    const QString collection = defaultCollection(aliasReply);
    if (collection.isEmpty())
        co_return;
    const QDBusMessage writtenReply = co_await secretServiceCall(itemSearch(service, account, kBinaryItemType));
    const QList<QDBusObjectPath> written = itemsIn(unlockedItems(writtenReply), collection);
    if (written.isEmpty())
        co_return; // the new item is not where a read looks: nothing else is taken away either
    const QDBusMessage allReply = co_await secretServiceCall(itemSearch(service, account));
    const QList<QDBusObjectPath> all = unlockedItems(allReply);
    for (const QDBusObjectPath& item : all) {
        if (written.contains(item))
            continue;
        // A delete that would ask the user first is left undone.
        const QDBusMessage deleted = co_await secretServiceCall(itemDeletion(item));
        logRemovalFailure(deleted);
    }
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
    // Written first, and the earlier item removed only after: a save that fails loses nothing.
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setInsecureFallback(false);
    job->setBinaryData(data);
    const Outcome outcome = co_await finish(job);
    logFailure("save", service, account, outcome);
    if (outcome.ok())
        co_await removeEarlierItems(service, account);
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
