#include "app/PreferencesViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/OwnerProof.h"
#include "app/PendingWrites.h"
#include "app/PreferenceSecrets.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTimer>

#include <cmath>

KAVO_LOGGING_CATEGORY(lcPreferencesViewModel, "PreferencesViewModel")

using namespace std::chrono_literals;

namespace {

constexpr auto kLoadTimeout = 120s;
constexpr auto kListTimeout = 20s;

// Sends one save of the given top-level keys; true for a 2xx reply.
QCoro::Task<bool> postPreferences(CancelToken token, BackendEndpointRef backend,
                                  QPointer<QNetworkAccessManager> session, QJsonObject changes, bool waited,
                                  bool ownerConfirmed)
{
    const char* operation = "save";
    if (waited)
        operation = "saveAndWait";
    const std::optional<QUrl> baseURL = baseURLOf(backend);
    const std::optional<QUrl> url = backendURL(QStringLiteral("preferences"), baseURL);
    if (!url) {
        qCCritical(lcPreferencesViewModel, "%s failed: %s", operation, qPrintable(Log::privateValue(QStringLiteral("backend URL not ready"))));
        co_return false;
    }
    const BackendConnection connection{backend, *baseURL};
    BackendRequest request = makeBackendRequest(connection, *url, "POST");
    request.jsonBody = QJsonDocument(changes).toJson(QJsonDocument::Compact);
    if (ownerConfirmed)
        OwnerProof::sign(request);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    if (reply.isSuccess())
        co_return true;
    if (reply.data)
        qCCritical(lcPreferencesViewModel, "%s HTTP %d for /preferences", operation, reply.status.value_or(0));
    else
        qCCritical(lcPreferencesViewModel, "%s failed: %s", operation, qPrintable(Log::privateValue(reply.error.value_or(QString()))));
    co_return false;
}

// One exchange with the watchlist or feed routes: 20 s for readiness and 20 s for the reply.
QCoro::Task<BackendReply> listExchange(CancelToken token, BackendEndpointRef backend,
                                       QPointer<QNetworkAccessManager> session, QByteArray method, QString path,
                                       std::optional<QString> id, std::optional<QJsonObject> body)
{
    const std::optional<BackendConnection> ready = co_await token.task(waitForBackendReady(token, backend));
    if (!ready || !ready->backend)
        co_return BackendReply{};
    const std::optional<QUrl> baseURL = baseURLOf(ready->backend);
    std::optional<QUrl> url = backendURL(path, baseURL);
    if (id)
        url = backendURLForID(path, *id, baseURL);
    if (!url)
        co_return BackendReply{};
    BackendRequest request = makeBackendRequest(*ready, *url, method);
    request.timeout = kListTimeout;
    if (body)
        request.jsonBody = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    co_return co_await token.task(sendBackendRequest(token, session, request));
}

QCoro::Task<PreferencesViewModel::LoadResult> loadList(CancelToken token, BackendEndpointRef backend,
                                                       QPointer<QNetworkAccessManager> session, QString path,
                                                       QString member, QString failure)
{
    const BackendReply reply = co_await token.task(listExchange(token, backend, session, "GET", path, std::nullopt, std::nullopt));
    PreferencesViewModel::LoadResult result;
    if (!reply.isOK()) {
        result.error = failure;
        co_return result;
    }
    const QJsonValue value = reply.jsonObject().value(member);
    if (!value.isArray())
        co_return result;
    QList<QJsonObject> items;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            co_return result; // not a list of objects: nothing
        items << element.toObject();
    }
    result.items = std::move(items);
    co_return result;
}

QCoro::Task<PreferencesViewModel::ChangeResult> addToList(CancelToken token, BackendEndpointRef backend,
                                                          QPointer<QNetworkAccessManager> session, QString path,
                                                          QString url, QString label)
{
    const QJsonObject body{{QStringLiteral("url"), url}, {QStringLiteral("label"), label}};
    const BackendReply reply = co_await token.task(listExchange(token, backend, session, "POST", path, std::nullopt, body));
    if (!reply.status)
        co_return PreferencesViewModel::ChangeResult{false, QStringLiteral("Request failed")};
    if (reply.isOK())
        co_return PreferencesViewModel::ChangeResult{true, reply.message().value_or(QString())};
    co_return PreferencesViewModel::ChangeResult{false, reply.message().value_or(QStringLiteral("Add failed"))};
}

QCoro::Task<PreferencesViewModel::ChangeResult> removeFromList(CancelToken token, BackendEndpointRef backend,
                                                               QPointer<QNetworkAccessManager> session, QString path,
                                                               QString id)
{
    const BackendReply reply = co_await token.task(listExchange(token, backend, session, "DELETE", path, id, std::nullopt));
    if (!reply.data)
        co_return PreferencesViewModel::ChangeResult{false, QStringLiteral("Remove failed")};
    if (reply.isOK())
        co_return PreferencesViewModel::ChangeResult{true, QStringLiteral("Removed")};
    co_return PreferencesViewModel::ChangeResult{false, reply.message().value_or(QStringLiteral("Remove failed"))};
}

} // namespace

PreferencesViewModel::PreferencesViewModel(QObject* parent)
    : QObject(parent)
    , m_localSession(makeLoopbackSession(this))
{
    // Saves go out at once; a quit waits for those still on their way.
    PendingWrites::Writer saves{{}, [this] { return hasPendingSaves(); }};
    saves.saysWhenDone = true;
    PendingWrites::shared().add(this, std::move(saves));
}

PreferencesViewModel::~PreferencesViewModel() = default;

void PreferencesViewModel::setBackend(BackendEndpoint* backend)
{
    if (m_backend == backend)
        return;
    m_backend = backend;
    emit backendChanged();
}

void PreferencesViewModel::setBackend(PythonBackend* backend)
{
    setBackend(endpointOf(backend));
}

void PreferencesViewModel::setPrefs(const QJsonObject& prefs)
{
    if (m_prefs == prefs)
        return;
    m_prefs = prefs;
    emit prefsChanged();
}

void PreferencesViewModel::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void PreferencesViewModel::loadPreferences(PythonBackend* backend)
{
    loadPreferences(endpointOf(backend));
}

void PreferencesViewModel::loadPreferences(BackendEndpoint* backend)
{
    setBackend(backend);
    const BackendEndpointRef target = backend;
    // Starting a load cancels the one before it, so a superseded reply never lands.
    m_loadTask.start([this, target](CancelToken token) -> QCoro::Task<> {
        const std::optional<BackendConnection> ready = co_await token.task(::waitForBackendReady(token, target));
        if (!ready) {
            qCCritical(lcPreferencesViewModel, "load skipped: backend URL/token not ready");
            setIsLoading(false);
            emit loadFinished();
            co_return;
        }
        BackendRequest request = makeBackendRequest(*ready, appendingPathSegments(ready->baseURL, QStringLiteral("preferences")));
        request.timeout = kLoadTimeout;
        const BackendReply reply = co_await token.task(sendBackendRequest(token, m_localSession, request));
        if (!reply.data) {
            qCCritical(lcPreferencesViewModel, "load error: %s", qPrintable(Log::privateValue(reply.error.value_or(QString()))));
        } else if (!reply.isSuccess()) {
            // An error body is never taken for the user's preferences.
            qCCritical(lcPreferencesViewModel, "load HTTP %d for /preferences", reply.status.value_or(0));
        } else {
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(*reply.data, &parseError);
            if (parseError.error != QJsonParseError::NoError) {
                qCCritical(lcPreferencesViewModel, "load error: %s", qPrintable(Log::privateValue(parseError.errorString())));
            } else if (document.isObject()) {
                setPrefs(document.object());
                ++m_preferencesLoadToken;
                emit preferencesLoadTokenChanged();
            }
        }
        setIsLoading(false);
        emit loadFinished();
    });
}

QJsonObject PreferencesViewModel::applyLocally(const QJsonObject& changes)
{
    // Panes often save a section holding only the keys they changed; the backend keeps the
    // section's other keys, and so does the mirror.
    QJsonObject merged;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QJsonValue held = m_prefs.value(it.key());
        if (it.key().startsWith(QLatin1String("_config_")) && held.isObject() && it.value().isObject()) {
            QJsonObject section = held.toObject();
            const QJsonObject update = it.value().toObject();
            for (auto inner = update.begin(); inner != update.end(); ++inner)
                section.insert(inner.key(), inner.value());
            merged.insert(it.key(), section);
        } else {
            merged.insert(it.key(), it.value());
        }
    }
    const QJsonObject applied = PreferenceSecrets::withoutSecrets(merged);
    QJsonObject updated = m_prefs;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (const auto kept = applied.constFind(it.key()); kept != applied.constEnd())
            updated.insert(it.key(), kept.value());
        else
            updated.remove(it.key()); // a top-level secret
    }
    setPrefs(updated);
    return applied;
}

PreferencesViewModel::Snapshot PreferencesViewModel::snapshotOf(const QJsonObject& changes) const
{
    Snapshot snapshot;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (m_prefs.contains(it.key()))
            snapshot.insert(it.key(), m_prefs.value(it.key()));
        else
            snapshot.insert(it.key(), std::nullopt);
    }
    return snapshot;
}

void PreferencesViewModel::restorePreferences(const PendingSave& save)
{
    QJsonObject restored = m_prefs;
    for (auto it = save.snapshot.cbegin(); it != save.snapshot.cend(); ++it) {
        // A key changed again since this save (a later save, a load) keeps its newer value.
        if (!restored.contains(it.key()) || restored.value(it.key()) != save.applied.value(it.key()))
            continue;
        if (it.value())
            restored.insert(it.key(), *it.value());
        else
            restored.remove(it.key());
    }
    setPrefs(restored);
}

void PreferencesViewModel::savePreferences(const QJsonObject& changes)
{
    if (!m_backend || !baseURLOf(m_backend))
        return;
    QJsonObject applied = applyLocally(changes);
    enqueueSave(changes, std::move(applied), {}, false);
}

bool PreferencesViewModel::hasPendingSaves() const
{
    return m_saveTask.isRunning() || !m_pendingSaves.empty();
}

QCoro::Task<bool> PreferencesViewModel::saveAndWait(CancelToken token, QJsonObject changes, bool ownerConfirmed)
{
    if (!m_backend || !baseURLOf(m_backend))
        co_return false;
    Snapshot snapshot = snapshotOf(changes);
    QJsonObject applied = applyLocally(changes);
    const quint64 id = enqueueSave(changes, std::move(applied), std::move(snapshot), true, ownerConfirmed);

    const QPointer<PreferencesViewModel> self(this);
    try {
        for (;;) {
            if (const auto it = m_saveOutcomes.constFind(id); it != m_saveOutcomes.cend()) {
                const bool accepted = it.value();
                m_saveOutcomes.erase(it);
                co_return accepted;
            }
            co_await token.signal(this, &PreferencesViewModel::saveCompleted);
            if (!self)
                co_return false;
        }
    } catch (const TaskCancelled&) {
        if (self)
            self->m_saveOutcomes.remove(id);
        throw;
    }
}

quint64 PreferencesViewModel::enqueueSave(QJsonObject changes, QJsonObject applied, Snapshot snapshot, bool waited,
                                          bool ownerConfirmed)
{
    const quint64 id = m_nextSaveID++;
    m_pendingSaves.push_back(
        PendingSave{id, std::move(changes), std::move(applied), std::move(snapshot), waited, ownerConfirmed});
    drainSaves();
    return id;
}

void PreferencesViewModel::drainSaves()
{
    if (m_saveTask.isRunning())
        return; // the running drain picks the new save up
    m_saveTask.start([this](CancelToken token) -> QCoro::Task<> {
        while (!m_pendingSaves.empty()) {
            PendingSave save = std::move(m_pendingSaves.front());
            m_pendingSaves.pop_front();
            const bool accepted = co_await token.task(postPreferences(token, m_backend, m_localSession, save.changes, save.waited,
                                                                     save.ownerConfirmed));
            if (!save.waited)
                continue;
            if (!accepted)
                restorePreferences(save);
            m_saveOutcomes.insert(save.id, accepted);
            emit saveCompleted(save.id, accepted);
        }
        // Told once this task has ended, when hasPendingSaves() reads false.
        QTimer::singleShot(0, this, [] { PendingWrites::shared().writerDone(); });
    });
}

QJsonObject PreferencesViewModel::preferenceValue(const QString& key) const
{
    const QJsonValue value = m_prefs.value(key);
    return value.isObject() ? value.toObject() : QJsonObject();
}

std::optional<QJsonValue> PreferencesViewModel::preferenceRawValue(const QString& key) const
{
    if (!m_prefs.contains(key))
        return std::nullopt;
    return m_prefs.value(key);
}

bool PreferencesViewModel::preferenceBool(const QString& key, bool fallback) const
{
    const QJsonValue value = m_prefs.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        if (text == u"1" || text == u"true" || text == u"yes" || text == u"on")
            return true;
        if (text.isEmpty() || text == u"0" || text == u"false" || text == u"no" || text == u"off")
            return false;
    }
    return fallback;
}

QString PreferencesViewModel::preferenceString(const QString& key, const QString& fallback) const
{
    const QJsonValue value = m_prefs.value(key);
    return value.isString() ? value.toString() : fallback;
}

qint64 PreferencesViewModel::preferenceInt(const QString& key, qint64 fallback) const
{
    const QJsonValue value = m_prefs.value(key);
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return fallback;
    if (std::trunc(number) == number)
        return value.toInteger(qint64(number)); // exact for large integers
    return qint64(std::trunc(number));
}

double PreferencesViewModel::preferenceDouble(const QString& key, double fallback) const
{
    const QJsonValue value = m_prefs.value(key);
    if (value.isBool())
        return value.toBool() ? 1.0 : 0.0;
    return value.isDouble() ? value.toDouble() : fallback;
}

std::optional<std::pair<QUrl, QString>> PreferencesViewModel::backendConnection() const
{
    if (!m_backend)
        return std::nullopt;
    const std::optional<QUrl> baseURL = baseURLOf(m_backend);
    if (!baseURL)
        return std::nullopt;
    return std::make_pair(*baseURL, endpointAuthToken(m_backend));
}

QCoro::Task<std::optional<BackendConnection>> PreferencesViewModel::waitForBackendReady(CancelToken token, BackendEndpoint* backend,
                                                                                        double limitSeconds)
{
    return ::waitForBackendReady(std::move(token), BackendEndpointRef(backend ? backend : m_backend.data()), limitSeconds);
}

QCoro::Task<std::optional<QJsonValue>> PreferencesViewModel::requestJSON(CancelToken token, const QString& path,
                                                                         const QMap<QString, QString>& query,
                                                                         const QByteArray& method)
{
    return requestBackendJSON(std::move(token), m_backend, m_localSession, path, query, method);
}

QCoro::Task<bool> PreferencesViewModel::postExpectingOK(CancelToken token, const QString& path,
                                                        std::optional<std::chrono::milliseconds> timeout)
{
    return postBackendExpectingOK(std::move(token), m_backend, m_localSession, path, timeout);
}

QCoro::Task<BackendReply> PreferencesViewModel::requestData(CancelToken token, const QString& path, const QByteArray& method,
                                                            const QMap<QString, QString>& query,
                                                            const std::optional<QJsonObject>& body,
                                                            std::chrono::milliseconds timeout)
{
    return requestBackendData(std::move(token), m_backend, m_localSession, path, method, query, body, timeout);
}

QCoro::Task<PreferencesViewModel::LoadResult> PreferencesViewModel::loadWatchlist(CancelToken token)
{
    return loadList(std::move(token), m_backend, m_localSession, QStringLiteral("watchlist"), QStringLiteral("targets"),
                    QStringLiteral("Could not load watchlist"));
}

QCoro::Task<PreferencesViewModel::ChangeResult> PreferencesViewModel::addWatchTarget(CancelToken token, const QString& url,
                                                                                     const QString& label)
{
    return addToList(std::move(token), m_backend, m_localSession, QStringLiteral("watchlist"), url, label);
}

QCoro::Task<PreferencesViewModel::ChangeResult> PreferencesViewModel::removeWatchTarget(CancelToken token, const QString& id)
{
    return removeFromList(std::move(token), m_backend, m_localSession, QStringLiteral("watchlist"), id);
}

QCoro::Task<PreferencesViewModel::LoadResult> PreferencesViewModel::loadFeeds(CancelToken token)
{
    return loadList(std::move(token), m_backend, m_localSession, QStringLiteral("feeds"), QStringLiteral("feeds"),
                    QStringLiteral("Could not load feeds"));
}

QCoro::Task<PreferencesViewModel::ChangeResult> PreferencesViewModel::addFeed(CancelToken token, const QString& url,
                                                                              const QString& label)
{
    return addToList(std::move(token), m_backend, m_localSession, QStringLiteral("feeds"), url, label);
}

QCoro::Task<PreferencesViewModel::ChangeResult> PreferencesViewModel::removeFeed(CancelToken token, const QString& id)
{
    return removeFromList(std::move(token), m_backend, m_localSession, QStringLiteral("feeds"), id);
}

BackendEndpoint* PreferencesViewModel::backend() const
{
    return m_backend;
}
