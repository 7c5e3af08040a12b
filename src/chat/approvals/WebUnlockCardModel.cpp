#include "chat/approvals/WebUnlockCardModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "chat/engine/WebUnlockStateStore.h"
#include "text/DesktopLinks.h"

#include <QJsonDocument>

namespace {

struct UnlockReply
{
    bool transferred = false;
    int status = 0;
    QJsonObject body;
};

QCoro::Task<UnlockReply> postUnlockRequest(CancelToken token, BackendEndpointRef backend,
                                           QPointer<QNetworkAccessManager> session, QString path, QJsonObject body)
{
    UnlockReply result;
    if (!backend || !baseURLOf(backend))
        co_return result;
    const QUrl base = loopbackNormalizedURL(*baseURLOf(backend));
    const BackendConnection connection{backend, base};
    BackendRequest request = makeBackendRequest(connection, appendingPathSegments(base, path), "POST");
    request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeout = WebUnlockCardModel::kRequestTimeout;
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    if (!reply.status)
        co_return result;
    result.transferred = true;
    result.status = *reply.status;
    result.body = reply.jsonObject();
    co_return result;
}

bool backendReady(const BackendEndpointRef& backend)
{
    return backend && baseURLOf(backend) && !endpointAuthToken(backend).isEmpty();
}

QString errorCode(const QJsonObject& body)
{
    return body.value(QStringLiteral("error")).toString();
}

} // namespace

WebUnlockCardModel::WebUnlockCardModel(BackendEndpoint* backend, WebUnlockOffer offer, QString threadID,
                                       WebUnlockStateStore* store, QObject* parent)
    : QObject(parent),
      m_backend(backend),
      m_offer(std::move(offer)),
      m_threadID(std::move(threadID)),
      m_store(store ? store : &WebUnlockStateStore::shared()),
      m_session(sharedLoopbackSession())
{
    connect(m_store, &WebUnlockStateStore::statesChanged, this, &WebUnlockCardModel::changed);
}

WebUnlockUIState WebUnlockCardModel::state() const
{
    return m_store ? m_store->state(m_offer.host, m_threadID) : WebUnlockUIState::idle();
}

void WebUnlockCardModel::setState(const WebUnlockUIState& state)
{
    if (m_store)
        m_store->setState(state, m_offer.host, m_threadID);
}

void WebUnlockCardModel::setLocalError(const std::optional<QString>& error)
{
    if (m_localError == error)
        return;
    m_localError = error;
    emit changed();
}

QString WebUnlockCardModel::titleText() const
{
    return m_offer.host + QStringLiteral(" wants to verify you're human");
}

QString WebUnlockCardModel::statusText(const WebUnlockUIState& state)
{
    using Case = WebUnlockUIState::Case;
    switch (state.kind) {
    case Case::idle:
        return QStringLiteral("Kavo opens Brave/Chrome and waits while you finish the check. If the check keeps failing "
                              "(press-and-hold walls often do), click Skip — Kavo will continue without this site.");
    case Case::waiting:
        return QStringLiteral("Waiting on you in the unlock window. Skip anytime if the check won’t clear.");
    case Case::unlocked:
        return QStringLiteral("Unlocked — continuing.");
    case Case::expired:
        return QStringLiteral("This check has expired — ask me to read the site again.");
    case Case::playwrightMissing:
        return QStringLiteral("Install Playwright in Settings → Advanced so Kavo can reuse the unlock, or open the site in your browser.");
    case Case::busyElsewhere:
        return QStringLiteral("Unlock is queued behind another site. It will start when that finishes, or click Skip.");
    case Case::failed:
    case Case::timeout:
        if (state.failureCount >= 2)
            return QStringLiteral("This site may keep blocking automated access. Continuing without this URL — use other sources.");
        return QStringLiteral("Still blocked — finish the check in the unlock window, retry Unlock, or Skip.");
    }
    return {};
}

std::optional<QString> WebUnlockCardModel::errorText(const QString& code)
{
    if (code.isEmpty())
        return std::nullopt;
    if (code == QLatin1String("sensitive_host") || code == QLatin1String("sensitive_host_check_failed"))
        return QStringLiteral("This site can’t be unlocked this way.");
    if (code == QLatin1String("web_unlock_disabled"))
        return QStringLiteral("Unlock is turned off.");
    if (code == QLatin1String("ssrf_blocked"))
        return QStringLiteral("This address can’t be opened.");
    if (code == QLatin1String("invalid_thread_id") || code == QLatin1String("thread_required") || code == QLatin1String("thread_mismatch"))
        return QStringLiteral("Could not start unlock for this chat.");
    if (code == QLatin1String("unlock_exhausted"))
        return QStringLiteral("This site already failed unlock.");
    if (code == QLatin1String("expired"))
        return QStringLiteral("This check has expired — ask me to read the site again.");
    return QStringLiteral("Could not start unlock.");
}

bool WebUnlockCardModel::showsUnlock() const
{
    const WebUnlockUIState current = state();
    return current.kind == WebUnlockUIState::Case::idle || current.kind == WebUnlockUIState::Case::busyElsewhere
           || current.isRetryableFailure();
}

bool WebUnlockCardModel::showsWaiting() const
{
    return state().kind == WebUnlockUIState::Case::waiting;
}

bool WebUnlockCardModel::showsSkip() const
{
    const WebUnlockUIState current = state();
    return current.kind != WebUnlockUIState::Case::unlocked && !current.isExhausted();
}

bool WebUnlockCardModel::showsDismiss() const
{
    // A given-up site has nothing left to do; the card can be put away.
    return state().isExhausted();
}

void WebUnlockCardModel::appeared()
{
    if (state().isRetryableFailure())
        setState(WebUnlockUIState::idle());
}

void WebUnlockCardModel::startUnlock()
{
    setLocalError(std::nullopt);
    if (m_threadID.trimmed().isEmpty()) {
        setLocalError(QStringLiteral("Could not start unlock for this chat."));
        return;
    }
    if (state().kind == WebUnlockUIState::Case::waiting)
        return;
    setState(WebUnlockUIState::waiting());
    if (!backendReady(m_backend)) {
        setState(WebUnlockUIState::idle());
        setLocalError(QStringLiteral("Assistant is not ready."));
        return;
    }
    m_startTask.start([this](CancelToken token) -> QCoro::Task<> {
        QJsonObject body;
        body.insert(QStringLiteral("host"), m_offer.host);
        body.insert(QStringLiteral("url"), m_offer.url.toString(QUrl::FullyEncoded));
        body.insert(QStringLiteral("thread_id"), m_threadID);
        const QString path = QStringLiteral("web_unlock/start");
        const UnlockReply reply = co_await token.task(postUnlockRequest(token, m_backend, m_session, path, body));
        if (!reply.transferred) {
            setState(WebUnlockUIState::idle());
            setLocalError(QStringLiteral("Could not reach the assistant."));
            co_return;
        }
        const QString code = errorCode(reply.body);
        switch (reply.status) {
        case 200:
        case 202: {
            const WebUnlockUIState current = state();
            if (current.kind == WebUnlockUIState::Case::idle || current.isWait()) {
                const QJsonValue queued = reply.body.value(QStringLiteral("queued"));
                if (queued.isBool() && queued.toBool())
                    setState(WebUnlockUIState::busyElsewhere());
                else
                    setState(WebUnlockUIState::waiting());
            }
            break;
        }
        case 403:
            setState(WebUnlockUIState::idle());
            setLocalError(errorText(code).value_or(QStringLiteral("Could not start unlock.")));
            break;
        case 409:
            if (code == QLatin1String("unlock_exhausted")) {
                setState(WebUnlockUIState::failed(2));
                setLocalError(QStringLiteral("This site already failed unlock — use another source."));
            } else {
                setState(WebUnlockUIState::busyElsewhere());
            }
            break;
        case 410:
            setState(WebUnlockUIState::expired());
            break;
        case 412: {
            setState(WebUnlockUIState::playwrightMissing());
            const QJsonValue detail = reply.body.value(QStringLiteral("detail"));
            if (detail.isString())
                setLocalError(detail.toString());
            break;
        }
        case 429:
            setState(WebUnlockUIState::idle());
            setLocalError(QStringLiteral("Too many unlock attempts — wait a moment."));
            break;
        default:
            setState(WebUnlockUIState::idle());
            setLocalError(errorText(code).value_or(QStringLiteral("Could not start unlock.")));
            break;
        }
    });
}

void WebUnlockCardModel::skipUnlock()
{
    setLocalError(std::nullopt);
    const WebUnlockUIState prior = state();
    if (m_threadID.trimmed().isEmpty()) {
        setLocalError(QStringLiteral("Could not skip unlock for this chat."));
        return;
    }
    if (!backendReady(m_backend)) {
        setLocalError(QStringLiteral("Assistant is not ready."));
        return;
    }
    m_skipTask.start([this, prior](CancelToken token) -> QCoro::Task<> {
        QJsonObject body;
        body.insert(QStringLiteral("host"), m_offer.host);
        body.insert(QStringLiteral("thread_id"), m_threadID);
        const QString path = QStringLiteral("web_unlock/skip");
        const UnlockReply reply = co_await token.task(postUnlockRequest(token, m_backend, m_session, path, body));
        // A wait is not restored: nothing waits for the user any more.
        WebUnlockUIState restored = prior;
        if (restored.kind == WebUnlockUIState::Case::waiting)
            restored = WebUnlockUIState::idle();
        if (!reply.transferred) {
            setState(restored);
            setLocalError(QStringLiteral("Could not reach the assistant."));
            co_return;
        }
        const QString code = errorCode(reply.body);
        if (reply.status >= 200 && reply.status <= 299) {
            setState(WebUnlockUIState::failed(2));
            if (m_store)
                m_store->clearPendingOffer(m_offer.host, m_threadID);
        } else if (reply.status == 410 || code == QLatin1String("expired") || code == QLatin1String("unlock_exhausted")) {
            setState(WebUnlockUIState::expired());
            if (m_store)
                m_store->clearPendingOffer(m_offer.host, m_threadID);
        } else {
            setState(restored);
            setLocalError(errorText(code).value_or(QStringLiteral("Could not skip unlock.")));
        }
    });
}

void WebUnlockCardModel::dismiss()
{
    if (!showsDismiss() || m_dismissed)
        return;
    m_dismissed = true;
    if (m_store)
        m_store->clearPendingOffer(m_offer.host, m_threadID);
    emit changed();
    emit dismissed();
}

void WebUnlockCardModel::openInBrowser()
{
    const QString scheme = m_offer.url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        DesktopLinks::open(m_offer.url);
}
