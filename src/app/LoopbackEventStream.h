#pragma once

#include "app/BackendRequest.h"
#include "platform/OwnedTask.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <chrono>
#include <memory>

// One long-lived event stream from the backend. It gets its own manager, so it never holds a
// slot of the shared one, and the manager lives exactly as long as the reply it owns. `wake()`
// fires on headers, data and the end, so a reading coroutine awaits one timeout for progress.
// A `dataWait` above zero is the manager's longest wait for bytes, the headers' included: a
// connection that brings nothing for that long fails, so a peer that took it and never answers
// cannot hold the reader for good. The request keeps no time-out of its own.
// A reply without headers after `headersWait` is aborted (it ends with an error and wakes the
// reader): the backend answers a stream's headers at once, and a request that met the backend
// as it died can otherwise stay open with no connection under it.
class LoopbackEventStream
{
public:
    static constexpr std::chrono::milliseconds kHeadersWait{30000};

    explicit LoopbackEventStream(const QNetworkRequest& request, std::chrono::milliseconds dataWait = {},
                                 std::chrono::milliseconds headersWait = kHeadersWait)
        : m_session(makeLoopbackSession(nullptr))
    {
        if (dataWait.count() > 0)
            m_session->setTransferTimeout(int(dataWait.count()));
        m_wake.setSingleShot(true);
        m_wake.setInterval(0);
        QNetworkReply* reply = m_session->get(request);
        m_stream.open(reply, m_wake);
        m_headersWait.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_headersWait, &QTimer::stop);
        QObject::connect(reply, &QNetworkReply::finished, &m_headersWait, &QTimer::stop);
        QObject::connect(&m_headersWait, &QTimer::timeout, reply, &QNetworkReply::abort);
        m_headersWait.start(headersWait);
    }
    LoopbackEventStream(const LoopbackEventStream&) = delete;
    LoopbackEventStream& operator=(const LoopbackEventStream&) = delete;

    QNetworkReply* reply() const { return m_stream.reply; }
    QTimer& wake() { return m_wake; }

private:
    // Declared in this order so the reply is ended before its manager goes.
    std::unique_ptr<QNetworkAccessManager> m_session;
    QTimer m_wake;
    QTimer m_headersWait;
    ScopedStreamReply m_stream;
};
