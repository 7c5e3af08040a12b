#include "kanban/KanbanViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/EventStreamSlices.h"
#include "app/SseParser.h"
#include "app/StreamReconnectBackoff.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

constexpr std::chrono::milliseconds kKanbanHealthTimeout{45000};
constexpr std::chrono::milliseconds kKanbanRosterTimeout{180000};
constexpr qint64 kKanbanRosterFreshSeconds = 30;
constexpr std::chrono::milliseconds kKanbanStreamResyncDelay{400};

// Trims white space other than line breaks.
QStringView trimmedKanbanStreamLine(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && isBlank(line.at(start)))
        ++start;
    while (end > start && isBlank(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

} // namespace

void KanbanViewModel::startStreamTask()
{
    m_sseTask.start([this](CancelToken token) { return runEventStream(token); });
}

QCoro::Task<> KanbanViewModel::runEventStream(CancelToken token)
{
    StreamReconnectBackoff backoff(m_timing.initialBackoff, m_timing.maxBackoff);
    // Its own manager: a long-lived stream must not hold a slot of the request session.
    std::unique_ptr<QNetworkAccessManager> session(makeLoopbackSession(nullptr));
    SseParser parser;
    // The model may be gone when a cancelled loop resumes (its owner was destroyed).
    QPointer<KanbanViewModel> self(this);
    try {
        for (;;) {
            token.throwIfCancelled();
            const std::optional<RequestTarget> target = requestTarget();
            std::optional<QUrl> url;
            if (target)
                url = appendingPathAndQuery(target->base, {QStringLiteral("kanban"), QStringLiteral("stream")}, {});
            if (!target || !url) {
                co_await token.sleep(m_timing.noBackendRetry);
                continue;
            }
            const QNetworkRequest request = makeEventStreamRequest(*url, endpointAuthToken(target->backend), target->base);
            setConnected(false);
            m_lastSSELineAt = now();
            parser.reset();

            QTimer wake;
            wake.setSingleShot(true);
            wake.setInterval(0);
            ScopedStreamReply stream;
            stream.open(session->get(request), wake);
            QNetworkReply* reply = stream.reply;
            bool statusChecked = false;
            bool refused = false;
            for (;;) {
                token.throwIfCancelled();
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                if (!statusChecked && status.isValid()) {
                    statusChecked = true;
                    if (status.toInt() < 200 || status.toInt() > 299) {
                        qCCritical(kanbanLogger, "Kanban SSE HTTP %d; reconnecting", status.toInt());
                        setLastError(QStringLiteral("stream: HTTP %1").arg(status.toInt()));
                        refused = true;
                        break;
                    }
                    m_streamOpen = true;
                }
                if (statusChecked && reply->bytesAvailable() > 0) {
                    // Lines after a cancel are skipped: the model may be gone.
                    readEventStreamLines(*reply, wake, parser, [&](const SseParser::Line& line) {
                        if (!token.isCancelled())
                            handleStreamLine(line.text());
                    });
                    token.throwIfCancelled();
                }
                if (reply->isFinished() && reply->bytesAvailable() == 0)
                    break;
                co_await token.signal(&wake, &QTimer::timeout);
            }
            m_streamOpen = false;
            const bool transportFailure = !refused && reply->error() != QNetworkReply::NoError;
            const QString failure = reply->errorString();
            stream.close();
            if (!refused && !transportFailure) {
                // A clean end by the server: reconnect at once.
                setConnected(false);
                backoff.reset();
                continue;
            }
            setConnected(false);
            if (transportFailure) {
                m_lastSSELineAt = distantPast();
                qCCritical(kanbanLogger, "Kanban SSE error: %s", qUtf8Printable(Log::privateValue(failure)));
            }
            const std::chrono::milliseconds pause = backoff.next();
            co_await token.sleep(pause);
            QCoro::Task<> reload = hydrate(token);
            co_await token.task(std::move(reload));
        }
    } catch (const TaskCancelled&) {
        if (self) {
            m_streamOpen = false;
            setConnected(false);
            m_lastSSELineAt = distantPast();
        }
        throw;
    }
}

void KanbanViewModel::handleStreamLine(QStringView rawLine)
{
    const QStringView line = trimmedKanbanStreamLine(rawLine);
    m_lastSSELineAt = now();
    if (line.startsWith(u':')) {
        setConnected(true);
        return;
    }
    if (!line.startsWith(QLatin1String("data:")))
        return;
    const QStringView payload = trimmedKanbanStreamLine(line.mid(5));
    const std::optional<KanbanEvent> event = KanbanEvent::fromJsonBytes(payload.toUtf8());
    if (!event) {
        if (!payload.isEmpty())
            qCDebug(kanbanLogger, "Kanban SSE: dropped unparseable event: %s", qUtf8Printable(payload.left(120).toString()));
        return;
    }
    setConnected(true);
    if (event->kanbanEvent == QLatin1String("resync_required"))
        scheduleResyncHydrate(kKanbanStreamResyncDelay);
    else if (event->kanbanEvent == QLatin1String("bulk_cleared"))
        applyEvent(*event);
    else
        m_eventThrottle.submit(*event);
}

QCoro::Task<> KanbanViewModel::runHealthLoop(CancelToken token)
{
    for (;;) {
        token.throwIfCancelled();
        QCoro::Task<> health = refreshDispatcherHealth(token);
        co_await token.task(std::move(health));
        QCoro::Task<> stall = checkStreamStall(token);
        co_await token.task(std::move(stall));
        QCoro::Task<> roster = refreshJobRoster(token, false);
        co_await token.task(std::move(roster));
        co_await token.sleep(m_timing.healthInterval);
    }
}

QCoro::Task<> KanbanViewModel::checkStreamStall(CancelToken token)
{
    // A 200 stream that never said anything is as stalled as one that fell silent.
    if ((!m_connected && !m_streamOpen) || m_lastSSELineAt == distantPast())
        co_return;
    const double elapsed = double(m_lastSSELineAt.msecsTo(now())) / 1000.0;
    if (elapsed <= m_timing.stallSeconds)
        co_return;
    qCCritical(kanbanLogger, "Kanban SSE stalled for %fs; reconnecting", elapsed);
    m_sseTask.cancel();
    m_streamOpen = false;
    setConnected(false);
    QCoro::Task<> reload = hydrate(token);
    co_await token.task(std::move(reload));
    // A stopped model stays stopped.
    if (m_sessionActive)
        startStreamTask();
}

QCoro::Task<> KanbanViewModel::refreshDispatcherHealth(CancelToken token)
{
    const std::optional<QUrl> base = requestBaseURL();
    if (!base)
        co_return;
    const std::optional<QUrl> url = appendingPathAndQuery(
        *base, {QStringLiteral("kanban"), QStringLiteral("dispatcher"), QStringLiteral("health")}, {});
    if (!url)
        co_return;
    QCoro::Task<BackendReply> pending = send(token, *url, "GET", std::nullopt, kKanbanHealthTimeout);
    const BackendReply reply = co_await token.task(std::move(pending));
    if (!reply.status) {
        qCCritical(kanbanLogger, "Kanban health fetch failed: %s", qUtf8Printable(reply.error.value_or(QStringLiteral("no reply"))));
        co_return;
    }
    if (!reply.isSuccess()) {
        qCCritical(kanbanLogger, "Kanban health HTTP %d; keeping prior probe", *reply.status);
        co_return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.data.value_or(QByteArray()), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        qCCritical(kanbanLogger, "Kanban health fetch failed: %s", "the reply is not a JSON object");
        co_return;
    }
    m_dispatcherHealth = document.object();
    emit dispatcherHealthChanged();
}

QCoro::Task<> KanbanViewModel::refreshJobRoster(CancelToken token, bool force)
{
    if (!force && m_jobRosterLoadedAt.secsTo(now()) < kKanbanRosterFreshSeconds)
        co_return;
    const std::optional<QUrl> base = requestBaseURL();
    if (!base)
        co_return;
    const std::optional<QUrl> url = appendingPathAndQuery(*base, {QStringLiteral("jobs")}, {});
    if (!url)
        co_return;
    QCoro::Task<BackendReply> pending = send(token, *url, "GET", std::nullopt, kKanbanRosterTimeout);
    const BackendReply reply = co_await token.task(std::move(pending));
    if (!reply.status) {
        qCCritical(kanbanLogger, "Jobs roster fetch failed: %s", qUtf8Printable(reply.error.value_or(QStringLiteral("no reply"))));
        co_return;
    }
    if (!reply.isSuccess()) {
        qCCritical(kanbanLogger, "Jobs roster HTTP %d; keeping prior roster", *reply.status);
        co_return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply.data.value_or(QByteArray()));
    const QJsonValue jobs = document.object().value(QStringLiteral("jobs"));
    bool readable = document.isObject() && jobs.isArray();
    QList<QJsonObject> entries;
    if (readable) {
        const QJsonArray array = jobs.toArray();
        for (const QJsonValue& job : array) {
            const QJsonObject object = job.toObject();
            if (!job.isObject() || !object.value(QStringLiteral("assignee")).isString()
                || !object.value(QStringLiteral("title")).isString() || !object.value(QStringLiteral("retired")).isBool()) {
                readable = false;
                break;
            }
            entries.append(object);
        }
    }
    if (!readable) {
        qCCritical(kanbanLogger, "Jobs roster fetch failed: %s", "the reply is not a jobs list");
        co_return;
    }
    m_jobRosterLoadedAt = now();
    QMap<QString, QString> roster;
    for (const QJsonObject& job : std::as_const(entries)) {
        if (job.value(QStringLiteral("retired")).toBool())
            continue;
        const QString key = job.value(QStringLiteral("assignee")).toString().trimmed();
        if (key.isEmpty())
            continue;
        const QString title = job.value(QStringLiteral("title")).toString().trimmed();
        roster.insert(key, title.isEmpty() ? QStringLiteral("Job") : title);
    }
    m_jobRoster = roster;
    emit jobRosterChanged();
}
