#include "chat/approvals/CapabilityPreferenceSwitching.h"

#include "app/BackendEndpointCalls.h"
#include "app/OwnerProof.h"
#include "app/PreferencesViewModel.h"
#include "platform/DeviceOwnerAuthenticator.h"
#include "platform/Notifications.h"

#include <QJsonDocument>

namespace {

// The backend's address and token as they are now; nothing when either is missing.
std::optional<BackendConnection> connectionWithToken(const BackendEndpointRef& backend)
{
    if (!backend)
        return std::nullopt;
    const std::optional<QUrl> baseURL = baseURLOf(backend);
    if (!baseURL || endpointAuthToken(backend).isEmpty())
        return std::nullopt;
    return BackendConnection{backend, *baseURL};
}

QString authenticationReason(const QString& key)
{
    if (key == QLatin1String("allow_shell_execute"))
        return QStringLiteral("Enable shell command execution");
    return QStringLiteral("Enable Kavo app control");
}

QCoro::Task<std::optional<QJsonObject>> getObject(CancelToken token, BackendEndpointRef backend,
                                                  QPointer<QNetworkAccessManager> session, QString path)
{
    const std::optional<BackendConnection> connection = connectionWithToken(backend);
    if (!connection)
        co_return std::nullopt;
    const BackendRequest request = makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, path));
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    if (!reply.isSuccess())
        co_return std::nullopt;
    const std::optional<QJsonValue> body = reply.json();
    if (!body || !body->isObject())
        co_return std::nullopt;
    co_return body->toObject();
}

void postCapabilityPrefsDidChange()
{
    Notifications::post(QString::fromLatin1(kCapabilityPrefsDidChange));
}

} // namespace

bool capabilityPrefIsOn(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    return false;
}

QCoro::Task<bool> authorizeCapabilityKeys(CancelToken token, QStringList keys)
{
    for (const QString& key : keys) {
        if (!CapabilityEnableOffer::authRequiredPrefKeys().contains(key))
            continue;
        const QString reason = authenticationReason(key);
        QCoro::Task<bool> ask = requireDeviceOwnerAuth(reason);
        const bool granted = co_await token.task(std::move(ask));
        if (!granted)
            co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<QJsonObject>> fetchCapabilityPreferences(CancelToken token, BackendEndpointRef backend,
                                                                   QPointer<QNetworkAccessManager> session)
{
    const QString path = QStringLiteral("preferences");
    std::optional<QJsonObject> prefs = co_await token.task(getObject(token, backend, session, path));
    co_return prefs;
}

QCoro::Task<std::optional<PlaywrightStatus>> fetchPlaywrightStatus(CancelToken token, BackendEndpointRef backend,
                                                                   QPointer<QNetworkAccessManager> session)
{
    const QString path = QStringLiteral("preferences/advanced/playwright/status");
    const std::optional<QJsonObject> body = co_await token.task(getObject(token, backend, session, path));
    if (!body)
        co_return std::nullopt;
    co_return PlaywrightStatus::fromJson(*body);
}

QCoro::Task<bool> postCapabilityPreferences(CancelToken token, QJsonObject updates, BackendEndpointRef backend,
                                            bool ownerConfirmed, QPointer<QNetworkAccessManager> session)
{
    if (updates.isEmpty())
        co_return false;
    const std::optional<BackendConnection> connection = connectionWithToken(backend);
    if (!connection)
        co_return false;
    BackendRequest request =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("preferences")), "POST");
    request.jsonBody = QJsonDocument(updates).toJson(QJsonDocument::Compact);
    if (ownerConfirmed)
        OwnerProof::sign(request);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    if (!reply.isSuccess())
        co_return false;
    const std::optional<QJsonValue> body = reply.json();
    if (body && body->isObject()) {
        const QJsonValue ok = body->toObject().value(QStringLiteral("ok"));
        if (ok.isBool() && !ok.toBool())
            co_return false;
    }
    co_return true;
}

QCoro::Task<CapabilityEnableOutcome> enableCapabilityOffer(CancelToken token, CapabilityEnableOffer offer,
                                                           BackendEndpointRef backend,
                                                           QPointer<QNetworkAccessManager> session)
{
    using Kind = CapabilityEnableOutcome::Kind;
    const QStringList keys = CapabilityEnableOffer::keysToEnable(offer);
    if (keys.isEmpty())
        co_return CapabilityEnableOutcome::failure(QStringLiteral("Nothing to enable."));
    if (!connectionWithToken(backend))
        co_return CapabilityEnableOutcome::of(Kind::backendUnavailable);

    const std::optional<QJsonObject> prefs = co_await token.task(fetchCapabilityPreferences(token, backend, session));
    if (!prefs)
        co_return CapabilityEnableOutcome::failure(QStringLiteral("Could not read preferences."));
    QStringList offKeys;
    for (const QString& key : keys) {
        if (!capabilityPrefIsOn(prefs->value(key)))
            offKeys << key;
    }

    const QString webAct = QStringLiteral("allow_web_act_scripts");
    std::optional<PlaywrightStatus> playwright;
    if (keys.contains(webAct)) {
        playwright = co_await token.task(fetchPlaywrightStatus(token, backend, session));
        if (!playwright)
            co_return CapabilityEnableOutcome::failure(QStringLiteral("Could not check Playwright status."));
        if (!playwright->webActConfigEnabled)
            co_return CapabilityEnableOutcome::of(Kind::webAutomationDisabled);
    }
    if (offKeys.isEmpty())
        co_return CapabilityEnableOutcome::of(Kind::alreadyEnabled);
    if (CapabilityEnableOffer::onlyCompanionsOff(offer, *prefs))
        co_return CapabilityEnableOutcome::of(Kind::companionSettingsOnly);
    if (offKeys.contains(webAct) && !(playwright && playwright->available && playwright->browsersReady))
        co_return CapabilityEnableOutcome::of(Kind::playwrightMissing);

    QStringList authKeys;
    for (const QString& key : offKeys) {
        if (CapabilityEnableOffer::authRequiredPrefKeys().contains(key))
            authKeys << key;
    }
    if (!authKeys.isEmpty()) {
        const bool authorized = co_await token.task(authorizeCapabilityKeys(token, authKeys));
        if (!authorized)
            co_return CapabilityEnableOutcome::of(Kind::authenticationFailed);
    }

    QJsonObject updates;
    for (const QString& key : offKeys)
        updates.insert(key, true);
    const bool saved =
        co_await token.task(postCapabilityPreferences(token, updates, backend, !authKeys.isEmpty(), session));
    if (!saved)
        co_return CapabilityEnableOutcome::failure(QStringLiteral("Could not save preferences."));
    postCapabilityPrefsDidChange();
    co_return CapabilityEnableOutcome::of(Kind::enabled);
}

QCoro::Task<bool> enableCapabilityPreference(CancelToken token, QString key, QPointer<PreferencesViewModel> store)
{
    if (!CapabilityEnableOffer::allowedPrefKeys().contains(key))
        co_return false;
    if (CapabilityEnableOffer::authRequiredPrefKeys().contains(key)) {
        const QStringList keys{key};
        const bool authorized = co_await token.task(authorizeCapabilityKeys(token, keys));
        if (!authorized)
            co_return false;
    }
    if (!store)
        co_return false;
    QJsonObject changes;
    changes.insert(key, true);
    const bool ownerConfirmed = CapabilityEnableOffer::authRequiredPrefKeys().contains(key);
    const bool ok = co_await token.task(store->saveAndWait(token, changes, ownerConfirmed));
    if (ok)
        postCapabilityPrefsDidChange();
    co_return ok;
}
