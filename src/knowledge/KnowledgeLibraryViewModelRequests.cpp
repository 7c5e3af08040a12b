#include "knowledge/KnowledgeLibraryViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "platform/Log.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

KAVO_LOGGING_CATEGORY(lcKnowledgeLibrary, "KnowledgeLibrary")

namespace {

// An encoded query ("a=b%20c&d") as items; the URL helper encodes them again in full, which
// the backend decodes to the same values.
QueryItems knowledgeQueryItemsFromEncoded(const QString& encodedQuery)
{
    QueryItems items;
    const QStringList pairs = encodedQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString& pair : pairs) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? pair : pair.left(equals);
        const QString value = equals < 0 ? QString() : pair.mid(equals + 1);
        items.append({QUrl::fromPercentEncoding(name.toUtf8()), QUrl::fromPercentEncoding(value.toUtf8())});
    }
    return items;
}

QString knowledgePathTrimmedOfSlashes(const QString& path)
{
    qsizetype start = 0;
    qsizetype end = path.size();
    while (start < end && path.at(start) == QLatin1Char('/'))
        ++start;
    while (end > start && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return path.mid(start, end - start);
}

} // namespace

QString KnowledgeLibraryViewModel::timeoutMessage(const BackendReply& reply)
{
    if (reply.timedOut)
        return knowledgeTimedOutText();
    return reply.error.value_or(knowledgeUnexpectedResponseText());
}

QCoro::Task<bool> KnowledgeLibraryViewModel::waitForBackendReady(CancelToken token)
{
    const BackendEndpointRef backend = m_backend;
    const std::optional<BackendConnection> ready = co_await token.task(::waitForBackendReady(token, backend));
    co_return ready.has_value();
}

QCoro::Task<KnowledgeFetchResult> KnowledgeLibraryViewModel::getKnowledgeJSON(
    CancelToken token, QString path, std::optional<std::chrono::milliseconds> timeout)
{
    KnowledgeFetchResult result;
    const BackendEndpointRef backend = m_backend;
    const std::optional<BackendConnection> ready = co_await token.task(::waitForBackendReady(token, backend));
    if (!ready || !ready->backend || endpointAuthToken(ready->backend).isEmpty()) {
        result.failureText = knowledgeBackendNotReadyText();
        reportRequestFailure(result.failureText, path);
        co_return result;
    }

    const QString trimmed = knowledgePathTrimmedOfSlashes(path);
    const qsizetype queryStart = trimmed.indexOf(QLatin1Char('?'));
    QString pathPart = trimmed;
    QString queryPart;
    if (queryStart >= 0) {
        pathPart = trimmed.left(queryStart);
        queryPart = trimmed.mid(queryStart + 1);
    }
    // "localhost" may reach another program on ::1: the token goes to 127.0.0.1 only.
    std::optional<QUrl> url = backendURL(pathPart, loopbackNormalizedURL(ready->baseURL));
    if (!url) {
        result.failureText = knowledgeBackendNotReadyText();
        reportRequestFailure(result.failureText, path);
        co_return result;
    }
    if (!queryPart.isEmpty())
        url = withQueryItems(*url, knowledgeQueryItemsFromEncoded(queryPart));

    BackendRequest request = makeBackendRequest(*ready, *url);
    request.timeout = timeout.value_or(m_timeouts.request);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));

    if (!reply.status) {
        if (reply.sent) {
            qCCritical(lcKnowledgeLibrary, "GET %s: %s", qUtf8Printable(Log::privateValue(path)),
                      qUtf8Printable(Log::privateValue(reply.error.value_or(QString()))));
            result.failureText = timeoutMessage(reply);
            result.timedOut = reply.timedOut;
        } else {
            result.failureText = knowledgeUnexpectedResponseText();
        }
        reportRequestFailure(result.failureText, path);
        co_return result;
    }
    const int status = *reply.status;
    const QByteArray body = reply.data.value_or(QByteArray());
    if (reply.isSuccess()) {
        result.body = body;
        co_return result;
    }

    result.failureText = knowledgeReadFailureText(path, status, body);
    reportRequestFailure(result.failureText, path);
    co_return result;
}

void KnowledgeLibraryViewModel::reportRequestFailure(const QString& message, const QString& path)
{
    switch (knowledgeFailureSurface(path)) {
    case KnowledgeFailureSurface::statusLine:
        showStatusMessage(message);
        break;
    case KnowledgeFailureSurface::graphStatusLine:
        m_graph->setGraphStatusMessage(message);
        break;
    case KnowledgeFailureSurface::none:
        break;
    }
}

void KnowledgeLibraryViewModel::setStatusMessage(const QString& message, std::optional<double> pinSeconds)
{
    const QDateTime current = now();
    assignStatusLine([&](KnowledgeStatusLine& line) { line.set(message, pinSeconds, current); });
}

void KnowledgeLibraryViewModel::showStatusMessage(const QString& message)
{
    const QDateTime current = now();
    assignStatusLine([&](KnowledgeStatusLine& line) { line.show(message, current); });
}

void KnowledgeLibraryViewModel::clearExpiredStatusPin()
{
    const QDateTime current = now();
    assignStatusLine([&](KnowledgeStatusLine& line) { line.clearExpiredPin(current); });
}

void KnowledgeLibraryViewModel::setClock(std::function<QDateTime()> clock)
{
    if (clock)
        m_clock = std::move(clock);
}

void KnowledgeLibraryViewModel::replaceStatusText(const QString& text)
{
    assignStatusLine([&text](KnowledgeStatusLine& line) { line.assign(text); });
}

QDateTime KnowledgeLibraryViewModel::now() const
{
    return m_clock();
}

void KnowledgeLibraryViewModel::assignStatusLine(const std::function<void(KnowledgeStatusLine&)>& change)
{
    const QString before = m_statusLine.text();
    change(m_statusLine);
    if (m_statusLine.text() != before)
        emit statusMessageChanged();
}

QCoro::Task<std::optional<QByteArray>> KnowledgeLibraryViewModel::postKnowledgeJSON(CancelToken token, QString path,
                                                                                    QJsonObject body,
                                                                                    KnowledgeStatusProperty property,
                                                                                    QString* failureText)
{
    const BackendEndpointRef backend = m_backend;
    const std::optional<BackendConnection> ready = co_await token.task(::waitForBackendReady(token, backend));
    std::optional<QUrl> url;
    if (ready && ready->backend && !endpointAuthToken(ready->backend).isEmpty())
        url = backendURL(knowledgePathTrimmedOfSlashes(path), loopbackNormalizedURL(ready->baseURL));
    if (!url) {
        if (failureText)
            *failureText = knowledgeBackendNotReadyText();
        writeKnowledgeStatusProperty(property, knowledgeBackendNotReadyText());
        co_return std::nullopt;
    }
    BackendRequest request = makeBackendRequest(*ready, *url, "POST");
    request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeout = m_timeouts.request;
    const BackendReply reply = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
    if (reply.isSuccess())
        co_return reply.data.value_or(QByteArray());

    QString failure;
    if (!reply.status) {
        if (reply.sent && reply.error)
            failure = timeoutMessage(reply);
        else
            failure = knowledgeUnexpectedResponseText();
    } else if (*reply.status == 429) {
        if (path.contains(u"knowledge/embeddings/reindex")) {
            failure = QStringLiteral("Search setup is busy — Kavo will try again shortly.");
            m_searchSetup->holdSearchRecoveryUntil(now().addSecs(60));
        } else if (path.contains(u"knowledge/ask")) {
            failure = QStringLiteral("Ask rate limited — wait a minute and try again.");
        } else if (path.contains(u"connections/rebuild")) {
            failure = QStringLiteral("Connections rebuild rate limited — wait a minute.");
        } else {
            failure = QStringLiteral("Graph operation rate limited — wait ~45s.");
        }
    } else if (property == KnowledgeStatusProperty::graphStatusMessage) {
        failure = QStringLiteral("Graph operation failed.");
    } else {
        failure = backendErrorMessage(reply.data.value_or(QByteArray()), *reply.status);
    }
    if (failureText)
        *failureText = failure;
    writeKnowledgeStatusProperty(property, failure);
    co_return std::nullopt;
}

void KnowledgeLibraryViewModel::writeKnowledgeStatusProperty(KnowledgeStatusProperty property, const QString& text)
{
    switch (property) {
    case KnowledgeStatusProperty::statusMessage:
        replaceStatusText(text);
        break;
    case KnowledgeStatusProperty::graphStatusMessage:
        m_graph->setGraphStatusMessage(text);
        break;
    case KnowledgeStatusProperty::none:
        break;
    }
}

QCoro::Task<std::optional<KnowledgeCorpusAdminService::Credentials>> KnowledgeLibraryViewModel::adminCredentials(
    CancelToken token)
{
    const BackendEndpointRef backend = m_backend;
    const std::optional<BackendConnection> ready = co_await token.task(::waitForBackendReady(token, backend));
    if (!ready || !ready->backend || endpointAuthToken(ready->backend).isEmpty() || !ready->baseURL.isValid())
        co_return std::nullopt;
    KnowledgeCorpusAdminService::Credentials credentials;
    credentials.baseURL = loopbackNormalizedURL(ready->baseURL);
    credentials.authToken = endpointAuthToken(ready->backend);
    co_return credentials;
}

QCoro::Task<std::optional<QByteArray>> KnowledgeLibraryViewModel::getKnowledgePath(
    CancelToken token, QStringList components, QueryItems query, std::optional<std::chrono::milliseconds> timeout)
{
    const BackendEndpointRef backend = m_backend;
    const std::optional<BackendConnection> ready = co_await token.task(::waitForBackendReady(token, backend));
    if (!ready || !ready->backend || endpointAuthToken(ready->backend).isEmpty() || !ready->baseURL.isValid()) {
        showStatusMessage(knowledgeBackendNotReadyText());
        co_return std::nullopt;
    }
    // Every component after "knowledge" is an id chosen by the backend: one checked segment each.
    QStringList segments;
    for (qsizetype index = 0; index < components.size(); ++index)
        segments.append(index == 0 ? components.at(index) : pathIDOrInvalid(components.at(index)));
    QUrl url = loopbackNormalizedURL(ready->baseURL);
    for (const QString& segment : std::as_const(segments))
        url = appendingPathSegment(url, segment);
    if (!query.isEmpty())
        url = withQueryItems(url, query);
    BackendRequest request = makeBackendRequest(*ready, url);
    request.timeout = timeout.value_or(m_timeouts.request);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
    if (reply.isSuccess())
        co_return reply.data.value_or(QByteArray());
    const QString path = segments.join(QLatin1Char('/'));
    if (!reply.status) {
        if (reply.sent && reply.error) {
            qCCritical(lcKnowledgeLibrary, "GET %s: %s", qUtf8Printable(Log::privateValue(path)),
                      qUtf8Printable(Log::privateValue(*reply.error)));
            showStatusMessage(timeoutMessage(reply));
        } else {
            showStatusMessage(knowledgeUnexpectedResponseText());
        }
        co_return std::nullopt;
    }
    showStatusMessage(backendErrorMessage(reply.data.value_or(QByteArray()), *reply.status));
    co_return std::nullopt;
}
