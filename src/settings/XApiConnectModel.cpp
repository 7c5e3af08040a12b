#include "settings/XApiConnectModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/PaneAction.h"
#include "platform/JsonMembers.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

constexpr std::chrono::milliseconds kXStatusTimeout{15000};
constexpr std::chrono::milliseconds kXStartTimeout{20000};
constexpr std::chrono::milliseconds kXPollTimeout{10000};
constexpr std::chrono::milliseconds kXDisconnectTimeout{15000};
constexpr int kXLogLimit = 16;

// A request of the sign-in to `base`: nothing waits for the backend to start.
PaneRequest xRequest(QByteArray method, QString path, QUrl base, std::chrono::milliseconds timeout,
                     std::optional<QString> state = std::nullopt)
{
    PaneRequest request{std::move(method), std::move(path)};
    request.baseURL = std::move(base);
    request.timeout = timeout;
    request.waitsForBackend = false;
    if (state)
        request.query.insert(QStringLiteral("state"), *state);
    return request;
}

} // namespace

bool XApiConnectModel::State::isConnected() const
{
    return boolMember(status, QStringLiteral("connected"), false);
}

QString XApiConnectModel::State::connectedUsername() const
{
    return stringMember(status, QStringLiteral("username")).trimmed();
}

QString XApiConnectModel::State::tokenExpiryText() const
{
    const QString expiry = stringMember(status, QStringLiteral("token_expires_at"));
    return expiry.isEmpty() ? QString() : QStringLiteral("Token expires: ") + expiry;
}

bool XApiConnectModel::State::clientIDConfigured() const
{
    return boolMember(status, QStringLiteral("client_id_configured"), false);
}

bool XApiConnectModel::State::clientSecretConfigured() const
{
    return boolMember(status, QStringLiteral("client_secret_configured"), false);
}

QString XApiConnectModel::State::portalCallbackURL() const
{
    return stringMember(status, QStringLiteral("required_callback_uri"), QStringLiteral("http://127.0.0.1:14532/callback")).trimmed();
}

XApiConnectModel::XApiConnectModel(BackendEndpoint* backend, QObject* parent)
    : QObject(parent), m_backend(backend), m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    // The flow keeps the base URL it started with; the token is read afresh for every request.
    const PaneAction::BackendSource source = [this]() -> BackendEndpoint* { return m_backend; };
    // Each start replaces the run under way.
    m_statusLoad = new PaneAction({}, source, this);
    m_flow = new PaneAction({}, source, this);
}

bool XApiConnectModel::isOpenableAuthorizeURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

std::optional<QUrl> XApiConnectModel::baseURL() const
{
    const std::optional<BackendConnection> connection = connectionNow(m_backend.data());
    if (!connection)
        return std::nullopt;
    return connection->baseURL;
}

QCoro::Task<std::optional<QJsonObject>> XApiConnectModel::fetchStatus(CancelToken token, QUrl base)
{
    QCoro::Task<BackendReply> sending = m_flow->send(token, xRequest("GET", QStringLiteral("x/oauth/status"), base, kXStatusTimeout));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.isSuccess())
        co_return std::nullopt;
    std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    co_return object;
}

void XApiConnectModel::loadStatus()
{
    m_statusLoad->restart(PaneAction::quietly([this](CancelToken token) { return loadStatusBody(token); }));
}

void XApiConnectModel::cancelStatusLoad()
{
    m_statusLoad->cancel();
}

QCoro::Task<> XApiConnectModel::loadStatusBody(CancelToken token)
{
    const std::optional<QUrl> base = baseURL();
    if (!base) {
        m_state.isLoading = false;
        m_state.actionMessage = QStringLiteral("Backend is not running.");
        m_state.actionIsError = true;
        update();
        emit statusLoaded();
        co_return;
    }
    QCoro::Task<BackendReply> sending = m_statusLoad->send(token, xRequest("GET", QStringLiteral("x/oauth/status"), *base, kXStatusTimeout));
    const BackendReply reply = co_await token.task(std::move(sending));
    const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    if (reply.isSuccess() && object) {
        m_state.status = *object;
    } else {
        QString description = backendFailureText(reply);
        if (reply.status)
            description = QStringLiteral("The server's response was not valid.");
        m_state.actionMessage = QStringLiteral("Could not reach backend: ") + description;
        m_state.actionIsError = true;
    }
    m_state.isLoading = false;
    update();
    emit statusLoaded();
}

void XApiConnectModel::appendStep(const QString& line)
{
    m_state.connectSteps.append(line);
    while (m_state.connectSteps.size() > kXLogLimit)
        m_state.connectSteps.removeFirst();
    update();
}

void XApiConnectModel::finishConnect(const QString& message, bool isError)
{
    m_state.actionMessage = message;
    m_state.actionIsError = isError;
    m_state.isConnecting = false;
    m_state.lastAuthorizeURL.reset();
    appendStep(isError ? QStringLiteral("ERROR: ") + message : message);
    if (m_activate)
        m_activate();
    emit flowEnded();
}

void XApiConnectModel::finishConnected(const QString& username)
{
    if (username.isEmpty()) {
        finishConnect(QStringLiteral("Connected successfully."), false);
        return;
    }
    m_state.status.insert(QStringLiteral("username"), username);
    finishConnect(QStringLiteral("Connected as @") + username + QStringLiteral("."), false);
}

QCoro::Task<> XApiConnectModel::appendOAuthLogTail(CancelToken token, QUrl base)
{
    const std::optional<QJsonObject> status = co_await token.task(fetchStatus(token, base));
    if (!status)
        co_return;
    const QJsonValue tail = status->value(QLatin1String("oauth_log_tail"));
    if (!tail.isArray())
        co_return;
    QStringList lines;
    for (const QJsonValue& line : tail.toArray()) {
        if (!line.isString())
            co_return;
        lines.append(line.toString());
    }
    for (const QString& line : lines.mid(std::max<qsizetype>(0, lines.size() - 6)))
        appendStep(QStringLiteral("log: ") + line);
}

void XApiConnectModel::startOAuth()
{
    m_flow->restart(PaneAction::quietly([this](CancelToken token) { return startOAuthBody(token); }));
}

QCoro::Task<> XApiConnectModel::startOAuthBody(CancelToken token)
{
    const std::optional<QUrl> base = baseURL();
    if (!base) {
        finishConnect(QStringLiteral("Backend is not running."));
        co_return;
    }
    m_state.isConnecting = true;
    m_state.actionMessage.reset();
    m_state.actionIsError = false;
    m_state.connectSteps.clear();
    m_state.lastAuthorizeURL.reset();
    appendStep(QStringLiteral("Starting OAuth…"));

    QCoro::Task<BackendReply> starting = m_flow->send(token, xRequest("GET", QStringLiteral("x/oauth/start"), *base, kXStartTimeout));
    const BackendReply start = co_await token.task(std::move(starting));
    if (!start.status && !start.data) {
        finishConnect(backendFailureText(start));
        co_return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(start.data.value_or(QByteArray()));
    if (document.isNull()) {
        finishConnect(QStringLiteral("The server's response was not valid JSON."));
        co_return;
    }
    const QJsonObject reply = document.object();
    const QUrl page(stringMember(reply, QStringLiteral("authorize_url")), QUrl::StrictMode);
    const bool counts = start.isSuccess() && reply.value(QLatin1String("ok")).isBool() && reply.value(QLatin1String("ok")).toBool()
                        && reply.value(QLatin1String("authorize_url")).isString() && page.isValid() && !page.scheme().isEmpty()
                        && reply.value(QLatin1String("state")).isString();
    if (!counts) {
        QString message = QStringLiteral("Could not start OAuth (HTTP ") + QString::number(start.status.value_or(0)) + QStringLiteral(").");
        if (reply.value(QLatin1String("message")).isString())
            message = reply.value(QLatin1String("message")).toString();
        finishConnect(message);
        co_return;
    }
    const QString state = reply.value(QLatin1String("state")).toString();
    m_state.lastAuthorizeURL = page;
    appendStep(QStringLiteral("Opening your browser for X sign-in…"));
    const QString redirect = stringMember(reply, QStringLiteral("redirect_uri"));
    if (!redirect.isEmpty())
        appendStep(QStringLiteral("Callback: ") + redirect);
    // Only a secure page, or one on this computer, is handed to the browser.
    if (!isOpenableAuthorizeURL(page)) {
        finishConnect(QStringLiteral("The sign-in address is not secure (https or this computer only)."));
        co_return;
    }
    if (!m_opener || !m_opener(page)) {
        finishConnect(QStringLiteral("Could not open a browser. Copy the sign-in link and open it in your browser manually."));
        co_return;
    }
    appendStep(QStringLiteral("Waiting for your browser sign-in…"));

    QElapsedTimer waited;
    waited.start();
    const PaneRequest pollRequest = xRequest("GET", QStringLiteral("x/oauth/poll"), *base, kXPollTimeout, state);
    while (true) {
        co_await token.sleep(std::chrono::milliseconds(1000));
        const std::optional<QJsonObject> status = co_await token.task(fetchStatus(token, *base));
        if (status && boolMember(*status, QStringLiteral("connected"), false)) {
            const QString name = stringMember(*status, QStringLiteral("username")).trimmed();
            co_await token.task(loadStatusBody(token));
            finishConnected(name);
            co_return;
        }
        QCoro::Task<BackendReply> polling = m_flow->send(token, pollRequest);
        const BackendReply poll = co_await token.task(std::move(polling));
        const std::optional<QJsonObject> answer = jsonObjectOf(poll.data.value_or(QByteArray()));
        if (poll.isSuccess() && answer && boolMember(*answer, QStringLiteral("ok"), false)) {
            const QString outcome = stringMember(*answer, QStringLiteral("status")).toLower();
            if (outcome == QLatin1String("connected")) {
                const QString name = stringMember(*answer, QStringLiteral("username")).trimmed();
                co_await token.task(loadStatusBody(token));
                finishConnected(name);
                co_return;
            }
            if (outcome == QLatin1String("error")) {
                QString message = stringMember(*answer, QStringLiteral("message")).trimmed();
                if (message.isEmpty())
                    message = QStringLiteral("Sign-in failed.");
                co_await token.task(appendOAuthLogTail(token, *base));
                finishConnect(message);
                co_return;
            }
        }
        if (waited.elapsed() >= m_waitLimit.count())
            break;
    }
    co_await token.task(appendOAuthLogTail(token, *base));
    finishConnect(QStringLiteral("Sign-in timed out. Complete sign-in in your browser, or copy the sign-in link and try again."));
}

void XApiConnectModel::disconnect()
{
    const std::optional<QUrl> base = baseURL();
    if (!base)
        return;
    m_flow->restart(PaneAction::quietly([this, base](CancelToken token) -> QCoro::Task<> {
        m_state.isConnecting = true;
        update();
        QCoro::Task<BackendReply> sending =
            m_flow->send(token, xRequest("POST", QStringLiteral("x/oauth/disconnect"), *base, kXDisconnectTimeout));
        const BackendReply reply = co_await token.task(std::move(sending));
        co_await token.task(loadStatusBody(token));
        // A refused or failed disconnect leaves the account connected: say so. The failure
        // text carries the backend's own "error" when it gave one.
        if (reply.isSuccess()) {
            m_state.actionMessage = QStringLiteral("Disconnected.");
            m_state.actionIsError = false;
        } else {
            m_state.actionMessage = QStringLiteral("Could not disconnect: ") + backendFailureText(reply);
            m_state.actionIsError = true;
        }
        m_state.isConnecting = false;
        m_state.lastAuthorizeURL.reset();
        appendStep(*m_state.actionMessage);
        emit flowEnded();
    }));
}

void XApiConnectModel::copyCallbackURL()
{
    QGuiApplication::clipboard()->setText(m_state.portalCallbackURL());
    m_state.actionMessage = QStringLiteral("Callback URL copied — paste into X Developer Portal, then Save there.");
    m_state.actionIsError = false;
    update();
}

void XApiConnectModel::copySignInLink()
{
    if (!m_state.lastAuthorizeURL)
        return;
    QGuiApplication::clipboard()->setText(m_state.lastAuthorizeURL->toString(QUrl::FullyEncoded));
    m_state.actionMessage = QStringLiteral("Sign-in link copied. Paste into your browser if the tab did not open.");
    m_state.actionIsError = false;
    update();
}
