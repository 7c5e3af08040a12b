#pragma once

#include "app/SourceTree.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

// A hostile backend in its own process (tests/fixtures/hostile_sse_peer.py), so only the
// application's side of the stream runs on this event loop. `wait` turns the caller's event loop
// until its condition holds or the milliseconds have passed, and tells whether it holds. The
// peer closes the connection once all is written, or keeps it open until the reader closes it.
class HostileStreamPeer
{
public:
    using Wait = std::function<bool(const std::function<bool()>&, int)>;
    enum class Ending { closes, staysOpen };

    HostileStreamPeer(const QString& kind, int blocks, Wait wait, Ending ending = Ending::closes)
        : m_wait(std::move(wait))
    {
        m_process.setProgram(QStringLiteral("python3"));
        QStringList arguments{sourceTreePath() + QStringLiteral("/tests/fixtures/hostile_sse_peer.py"), kind,
                              QString::number(blocks)};
        if (ending == Ending::staysOpen)
            arguments.append(QStringLiteral("stay-open"));
        m_process.setArguments(arguments);
        m_process.start();
    }
    ~HostileStreamPeer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    HostileStreamPeer(const HostileStreamPeer&) = delete;
    HostileStreamPeer& operator=(const HostileStreamPeer&) = delete;

    // The stream's address once the peer listens; empty when it never did.
    QUrl url()
    {
        if (!m_wait([this] { return m_process.canReadLine(); }, 20000))
            return {};
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        return QUrl(QStringLiteral("http://127.0.0.1:%1/chat/stream").arg(QString::fromLatin1(words.value(1))));
    }

    // The peer's last line: "done <bytes>" or "dropped <bytes>".
    QByteArray outcome()
    {
        (void)m_wait([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 20000);
        return m_process.readLine().trimmed();
    }
    // The bytes written once the peer wrote them all ("done"); nothing before, or when dropped.
    std::optional<qint64> writtenWhenDone()
    {
        if (m_outcome.isEmpty() && m_process.canReadLine())
            m_outcome = m_process.readLine().trimmed();
        const QList<QByteArray> words = m_outcome.split(' ');
        if (words.size() != 2 || words.at(0) != "done")
            return std::nullopt;
        return words.at(1).toLongLong();
    }

private:
    Wait m_wait;
    QProcess m_process;
    QByteArray m_outcome;
};
