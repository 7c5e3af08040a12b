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
class LoopbackEventStream
{
public:
    explicit LoopbackEventStream(const QNetworkRequest& request, std::chrono::milliseconds dataWait = {})
        : m_session(makeLoopbackSession(nullptr))
    {
        if (dataWait.count() > 0)
            m_session->setTransferTimeout(int(dataWait.count()));
        m_wake.setSingleShot(true);
        m_wake.setInterval(0);
        m_stream.open(m_session->get(request), m_wake);
    }
    LoopbackEventStream(const LoopbackEventStream&) = delete;
    LoopbackEventStream& operator=(const LoopbackEventStream&) = delete;

    QNetworkReply* reply() const { return m_stream.reply; }
    QTimer& wake() { return m_wake; }

private:
    // Declared in this order so the reply is ended before its manager goes.
    std::unique_ptr<QNetworkAccessManager> m_session;
    QTimer m_wake;
    ScopedStreamReply m_stream;
};
