#include "knowledge/KnowledgeLibraryViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/EventStreamSlices.h"
#include "app/LoopbackEventStream.h"
#include "app/SseParser.h"
#include "knowledge/KnowledgeJsonValues.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "platform/Log.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <algorithm>

KAVO_DECLARE_LOGGING_CATEGORY(lcKnowledgeLibrary)

namespace {

// The JSON object of one "data:" line; nothing for other lines and for data that is not an object.
std::optional<QJsonObject> digestEventObject(const QString& line)
{
    const QString trimmedLine = line.trimmed();
    if (!trimmedLine.startsWith(u"data:"))
        return std::nullopt;
    const QString data = trimmedLine.mid(5).trimmed();
    if (data.isEmpty())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

void KnowledgeLibraryJobs::startDigestStream()
{
    if (!m_library.isWorkspaceForeground() || m_digestSSETask.isRunning())
        return;
    m_digestSSETask.cancel();
    const quint64 generation = ++m_digestSSEGeneration;
    m_digestSSETask.start([this, generation](CancelToken token) -> QCoro::Task<> {
        const QPointer<KnowledgeLibraryViewModel> self(&m_library);
        try {
            co_await token.task(runDigestStream(token, generation));
        } catch (const TaskCancelled&) {
            if (self)
                self->jobs()->endDigestStream(generation);
            throw;
        }
        endDigestStream(generation);
    });
}

void KnowledgeLibraryJobs::endDigestStream(quint64 generation)
{
    // Only the newest stream's end clears the shared state.
    if (m_digestSSEGeneration != generation)
        return;
    m_digestSSEConnected = false;
    m_digestSSETrackedSlugs.clear();
}

QCoro::Task<> KnowledgeLibraryJobs::runDigestStream(CancelToken token, quint64 generation)
{
    std::chrono::milliseconds delay = m_streamTiming.firstRetry;
    for (;;) {
        if (token.isCancelled()) {
            m_digestSSEConnected = false;
            m_digestSSETrackedSlugs.clear();
            co_return;
        }
        if (m_digestSSEGeneration != generation)
            co_return;
        const BackendEndpointRef backend = m_backend;
        std::optional<QUrl> base;
        if (backend)
            base = baseURLOf(backend);
        if (!backend || !base || !base->isValid() || endpointAuthToken(backend).isEmpty()) {
            co_await token.sleep(m_streamTiming.addressWait);
            continue;
        }

        m_digestSSEConnected = true;
        QString failure;
        bool stayedOpen = false;
        const bool endedCleanly = co_await token.task(readDigestStreamOnce(token, generation, &failure, &stayedOpen));
        if (token.isCancelled() || m_digestSSEGeneration != generation) {
            m_digestSSEConnected = false;
            m_digestSSETrackedSlugs.clear();
            co_return;
        }
        if (endedCleanly) {
            delay = m_streamTiming.firstRetry;
            // A stream that closes as soon as it opened is paced like a failure, never a tight loop.
            if (stayedOpen)
                continue;
            co_await token.sleep(delay);
            continue;
        }
        m_digestSSEConnected = false;
        m_digestSSETrackedSlugs.clear();
        qCDebug(lcKnowledgeLibrary, "Knowledge digest SSE error: %s", qUtf8Printable(Log::privateValue(failure)));
        co_await token.sleep(delay);
        delay = std::min(delay * 2, m_streamTiming.longestRetry);
    }
}

QCoro::Task<bool> KnowledgeLibraryJobs::readDigestStreamOnce(CancelToken token, quint64 generation,
                                                                  QString* failure, bool* stayedOpen)
{
    const BackendEndpointRef backend = m_backend;
    std::optional<QUrl> base;
    if (backend)
        base = baseURLOf(backend);
    if (!backend || !base) {
        *failure = knowledgeBackendNotReadyText();
        co_return false;
    }
    const QUrl baseURL = loopbackNormalizedURL(*base);
    const std::optional<QUrl> url = backendURL(QStringLiteral("knowledge/digest/stream"), std::optional<QUrl>(baseURL));
    if (!url || !url->isValid()) {
        *failure = knowledgeBackendNotReadyText();
        co_return false;
    }
    const QNetworkRequest request = makeEventStreamRequest(*url, endpointAuthToken(backend), baseURL);
    LoopbackEventStream events(request);
    QNetworkReply* reply = events.reply();
    QTimer& wake = events.wake();
    QElapsedTimer opened;
    opened.start();

    SseParser parser;
    bool statusChecked = false;
    for (;;) {
        token.throwIfCancelled();
        if (m_digestSSEGeneration != generation)
            co_return true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusChecked && status.isValid()) {
            statusChecked = true;
            if (status.toInt() < 200 || status.toInt() > 299) {
                *failure = QStringLiteral("HTTP %1").arg(status.toInt());
                co_return false;
            }
        }
        if (statusChecked && reply->bytesAvailable() > 0) {
            const QStringList lines = readEventStreamLines(*reply, wake, parser);
            for (const QString& line : lines) {
                const std::optional<QJsonObject> event = digestEventObject(line);
                if (!event)
                    continue;
                co_await token.task(handleDigestEvent(token, *event));
                if (m_digestSSEGeneration != generation)
                    co_return true;
            }
            // Applying an event awaits: a wake-up for the rest may have passed meanwhile.
            if (reply->bytesAvailable() > 0 && !wake.isActive())
                wake.start();
        }
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
        co_await token.signal(&wake, &QTimer::timeout);
    }
    token.throwIfCancelled();
    if (!statusChecked || reply->error() != QNetworkReply::NoError) {
        *failure = reply->errorString();
        co_return false;
    }
    *stayedOpen = opened.elapsed() >= m_streamTiming.stableConnection.count();
    co_return true;
}

QCoro::Task<> KnowledgeLibraryJobs::handleDigestEvent(CancelToken token, QJsonObject event)
{
    const QString slug = event.value(QStringLiteral("slug")).toString().trimmed();
    if (slug.isEmpty())
        co_return;
    if (knowledgeJSONBool(event.value(QStringLiteral("running"))).value_or(false)) {
        m_digestSSETrackedSlugs.insert(slug);
        const bool wasRunning = isFolderDigestRunning(slug);
        co_await token.task(m_library.applyFolderStatus(token, slug, wasRunning, event));
        co_return;
    }
    m_digestSSETrackedSlugs.remove(slug);
    co_await token.task(m_library.refreshFolderStatus(token, slug));
}

void KnowledgeLibraryJobs::notifyDigestComplete(const QString& slug, bool ready)
{
    QString label = slug;
    for (const KnowledgeCorpusRow& row : std::as_const(m_library.corpora())) {
        if (row.slug == slug) {
            label = row.label;
            break;
        }
    }
    const auto& notifier = digestCompleteNotifier();
    if (notifier)
        notifier(slug, label, ready, m_library.isWorkspaceForeground());
}

void KnowledgeLibraryJobs::stopDigestStream()
{
    ++m_pollGeneration;
    m_pollTask.cancel();
    ++m_digestSSEGeneration;
    m_digestSSETask.cancel();
    m_digestSSEConnected = false;
    m_digestSSETrackedSlugs.clear();
}
