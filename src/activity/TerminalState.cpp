#include "activity/TerminalState.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/LoopbackEventStream.h"
#include "app/EventStreamSlices.h"
#include "app/SseParser.h"
#include "app/StreamReconnectBackoff.h"
#include "platform/Log.h"
#include "text/GraphemeText.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

KAVO_LOGGING_CATEGORY(lcTerminalState, "TerminalState")

namespace {

// Characters of one line. Below U+0300 every code unit is a character of its own (the only
// pair, "\r\n", never occurs inside a line), which covers almost all shell output cheaply.
qsizetype terminalLineCharacters(const QString& line)
{
    for (const QChar c : line) {
        if (c.unicode() >= 0x300)
            return GraphemeText::count(line);
    }
    return line.size();
}

// The "text" of a terminal stream line "data: {...}" (spaces and tabs around it ignored).
std::optional<QString> terminalEventText(QStringView line)
{
    const std::optional<QStringView> payload = SseParser::dataLinePayloadView(line);
    if (!payload)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue text = document.object().value(QStringLiteral("text"));
    if (!text.isString())
        return std::nullopt;
    return text.toString();
}

} // namespace

TerminalState::TerminalState(QObject* parent)
    : QObject(parent)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(m_timing.flushInterval);
    connect(&m_flushTimer, &QTimer::timeout, this, &TerminalState::flushPending);
}

TerminalState::~TerminalState() = default;

void TerminalState::setTiming(const Timing& timing)
{
    m_timing = timing;
    m_flushTimer.setInterval(timing.flushInterval);
}

void TerminalState::start(BackendEndpoint* backend)
{
    if (m_sseTask.isRunning() || !backend || !endpointState(backend).isReady() || !baseURLOf(backend))
        return;
    const BackendEndpointRef endpoint = backend;
    m_sseTask.start([this, endpoint](CancelToken token) { return listenSSE(token, endpoint); });
    emit streamingChanged(true);
}

void TerminalState::stop()
{
    const bool wasStreaming = m_sseTask.isRunning();
    m_sseTask.cancel();
    m_flushTimer.stop();
    flushPending();
    if (wasStreaming)
        emit streamingChanged(false);
}

void TerminalState::clear()
{
    m_pendingAppend.clear();
    m_lineFragment.clear();
    m_fragmentOverflowed = false;
    m_completeLines.clear();
    m_lineChars.clear();
    m_totalChars = 0;
    m_nextLineId = 0;
    m_flushTimer.stop();
    applyFilter();
}

QString TerminalState::exportText() const
{
    QString text;
    for (qsizetype i = 0; i < m_displayRows.size(); ++i) {
        if (i > 0)
            text += u'\n';
        text += m_displayRows.at(i).text;
    }
    return text;
}

void TerminalState::setFilterText(const QString& text)
{
    if (text == m_filterText)
        return;
    m_filterText = text;
    emit filterTextChanged(text);
    applyFilter();
}

void TerminalState::appendPending(const QString& text)
{
    m_pendingAppend += text;
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void TerminalState::flushPending()
{
    if (m_pendingAppend.isEmpty())
        return;
    // The received text is split where it lies; only the unfinished line carried over from the
    // last flush is joined to its first line, so a burst of megabytes is never copied whole.
    const QString text = std::exchange(m_pendingAppend, QString());
    const QString carried = std::exchange(m_lineFragment, QString());

    // Where each ended line lies in the text; "\r\n" ends a line just like "\n".
    std::vector<std::pair<qsizetype, qsizetype>> ended;
    qsizetype begin = 0;
    for (;;) {
        const qsizetype feed = text.indexOf(u'\n', begin);
        if (feed < 0)
            break;
        const qsizetype end = feed > begin && text.at(feed - 1) == u'\r' ? feed - 1 : feed;
        ended.emplace_back(begin, end);
        begin = feed + 1;
    }
    if (ended.empty()) {
        m_lineFragment = carried + text;
        capLineFragment();
        trimToLimits();
        applyFilter();
        return;
    }
    // Only the newest lines can survive the line cap: older ones of a burst only take their ids,
    // and with them every line kept before goes too.
    size_t first = 0;
    if (ended.size() > size_t(maxLineCount)) {
        first = ended.size() - size_t(maxLineCount);
        m_nextLineId += first;
        m_fragmentOverflowed = false;
        m_completeLines.clear();
        m_lineChars.clear();
        m_totalChars = 0;
    }
    for (size_t i = first; i < ended.size(); ++i) {
        if (m_fragmentOverflowed) {
            // The line is longer than everything the terminal keeps: like any line over the cap it
            // takes its id and then leaves nothing older behind, itself included.
            m_fragmentOverflowed = false;
            ++m_nextLineId;
            m_completeLines.clear();
            m_lineChars.clear();
            m_totalChars = 0;
            continue;
        }
        QString line = text.mid(ended[i].first, ended[i].second - ended[i].first);
        if (i == 0 && !carried.isEmpty()) {
            // A "\r\n" may have been cut between the two pieces.
            const bool cutPair = text.startsWith(u'\n') && carried.endsWith(u'\r');
            line = (cutPair ? carried.chopped(1) : carried) + line;
        }
        appendLine(line);
    }
    if (begin < text.size())
        m_lineFragment = text.mid(begin);
    capLineFragment();
    trimToLimits();
    applyFilter();
}

void TerminalState::appendLine(const QString& text)
{
    m_completeLines.append(LineEntry{++m_nextLineId, text});
    const qsizetype characters = terminalLineCharacters(text);
    m_lineChars.push_back(characters);
    m_totalChars += characters;
}

void TerminalState::capLineFragment()
{
    // Only a fragment with more code units than the cap can have more characters than it.
    if (m_fragmentOverflowed) {
        m_lineFragment.clear();
        return;
    }
    if (m_lineFragment.size() <= maxTotalChars)
        return;
    if (GraphemeText::countUpTo(m_lineFragment, maxTotalChars + 1) > maxTotalChars) {
        m_lineFragment.clear();
        m_fragmentOverflowed = true;
    }
}

void TerminalState::trimToLimits()
{
    qsizetype drop = 0;
    const qsizetype count = m_completeLines.size();
    if (count > maxLineCount) {
        drop = count - maxLineCount;
        for (qsizetype i = 0; i < drop; ++i)
            m_totalChars -= m_lineChars[size_t(i)];
    }
    while (m_totalChars > maxTotalChars && drop < count) {
        m_totalChars -= m_lineChars[size_t(drop)];
        ++drop;
    }
    if (drop == 0)
        return;
    m_completeLines.remove(0, drop);
    m_lineChars.erase(m_lineChars.begin(), m_lineChars.begin() + drop);
}

void TerminalState::applyFilter()
{
    const QString filter = m_filterText.trimmed();
    if (filter.isEmpty()) {
        m_displayRows = m_completeLines;
    } else {
        QList<LineEntry> rows;
        for (const LineEntry& line : std::as_const(m_completeLines)) {
            if (line.text.contains(filter, Qt::CaseInsensitive))
                rows.append(line);
        }
        m_displayRows = std::move(rows);
    }
    emit displayRowsChanged();
}

QCoro::Task<> TerminalState::listenSSE(CancelToken token, BackendEndpointRef backend)
{
    StreamReconnectBackoff backoff(m_timing.firstReconnectDelay, m_timing.maxReconnectDelay);
    for (;;) {
        QCoro::Task<bool> connection = readStreamOnce(token, backend);
        const bool healthy = co_await token.task(std::move(connection));
        if (!backend)
            co_return;
        if (healthy)
            backoff.reset();
        co_await token.sleep(backoff.next());
    }
}

QCoro::Task<bool> TerminalState::readStreamOnce(CancelToken token, BackendEndpointRef backend)
{
    // The address and token are read again for every connection: a restarted backend may
    // listen elsewhere.
    const std::optional<BackendConnection> connection = connectionNow(backend.data());
    if (!backend || !connection)
        co_return false;
    const std::optional<QUrl> url = backendURL(QStringLiteral("terminal/stream"), std::optional<QUrl>(connection->baseURL));
    if (!url || !url->isValid())
        co_return false;
    const QNetworkRequest request = makeEventStreamRequest(*url, endpointAuthToken(backend), connection->baseURL);

    // A long-lived stream gets its own manager, so it never holds a slot of the shared one.
    LoopbackEventStream events(request);
    QNetworkReply* reply = events.reply();
    QTimer& wake = events.wake();
    QElapsedTimer opened;
    opened.start();

    const QPointer<TerminalState> self = this;
    SseParser parser;
    bool statusChecked = false;
    for (;;) {
        token.throwIfCancelled();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusChecked && status.isValid()) {
            statusChecked = true;
            // An error answer is not a stream: its body is never read as output.
            if (status.toInt() < 200 || status.toInt() > 299)
                co_return false;
        }
        if (statusChecked && reply->bytesAvailable() > 0) {
            readEventStreamLines(*reply, wake, parser, [&](const SseParser::Line& line) {
                const std::optional<QString> text = terminalEventText(line.text());
                if (text && self)
                    self->appendPending(*text);
            });
        }
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
        co_await token.signal(&wake, &QTimer::timeout);
    }
    token.throwIfCancelled();
    if (reply->error() != QNetworkReply::NoError && reply->error() != QNetworkReply::OperationCanceledError)
        qCCritical(lcTerminalState, "SSE error: %s", qUtf8Printable(Log::privateValue(reply->errorString())));
    if (parser.overflowed())
        co_return false;
    co_return statusChecked && opened.elapsed() >= m_timing.stableConnection.count();
}
