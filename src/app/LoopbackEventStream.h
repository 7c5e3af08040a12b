#pragma once

#include "app/BackendRequest.h"
#include "platform/OwnedTask.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

// One long-lived event stream from the backend. It gets its own manager, so it never holds a
// slot of the shared one, and the manager lives exactly as long as the reply it owns. `wake()`
// fires on headers, data and the end, so a reading coroutine awaits one timeout for progress.
class LoopbackEventStream
{
public:
    explicit LoopbackEventStream(const QNetworkRequest& request)
        : m_session(makeLoopbackSession(nullptr))
    {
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
