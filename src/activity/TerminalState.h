#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>

class BackendEndpoint;

// The agent's terminal output: text from the backend's "terminal/stream" gathered for 150 ms,
// then split into lines (at "\n" and "\r\n" alike) and kept within 2000 lines and 200000
// characters (user-perceived), oldest dropped first. While started, the stream reconnects
// with back-off, reading the backend's address and token again each time. GUI thread only.
class TerminalState : public QObject
{
    Q_OBJECT
public:
    struct LineEntry
    {
        quint64 id = 0;
        QString text;

        bool operator==(const LineEntry&) const = default;
    };

    static constexpr int maxLineCount = 2000;
    static constexpr qsizetype maxTotalChars = 200000;

    // Intervals of the model; tests shorten them.
    struct Timing
    {
        std::chrono::milliseconds flushInterval{150};
        std::chrono::milliseconds firstReconnectDelay{1000};
        std::chrono::milliseconds maxReconnectDelay{30000};
        // A connection open this long counts as healthy: the next pause starts short again.
        std::chrono::milliseconds stableConnection{10000};
    };

    explicit TerminalState(QObject* parent = nullptr);
    ~TerminalState() override;

    void setTiming(const Timing& timing);

    // Opens the stream unless it runs already, or the backend is not ready or has no address.
    void start(BackendEndpoint* backend);
    // Ends the stream and turns text already received into lines at once.
    void stop();
    // Forgets every line and pending text; ids start again at 1. The stream keeps running.
    void clear();
    // The shown lines joined with "\n" (no final line feed); empty when nothing is shown.
    QString exportText() const;

    bool isStreaming() const { return m_sseTask.isRunning(); }

    const QList<LineEntry>& displayRows() const { return m_displayRows; }
    QString filterText() const { return m_filterText; }
    void setFilterText(const QString& text);

    // Steps of the pipeline, public for tests and benchmarks.
    void appendPending(const QString& text);
    void flushPending();
    const QList<LineEntry>& completeLines() const { return m_completeLines; }
    QString lineFragment() const { return m_lineFragment; }
    quint64 nextLineId() const { return m_nextLineId; }
    bool isFlushScheduled() const { return m_flushTimer.isActive(); }

signals:
    void displayRowsChanged();
    void filterTextChanged(const QString& text);
    void streamingChanged(bool streaming);

private:
    QCoro::Task<> listenSSE(CancelToken token, BackendEndpointRef backend);
    // One connection; true when it got a success status and stayed open a while.
    QCoro::Task<bool> readStreamOnce(CancelToken token, BackendEndpointRef backend);
    void appendLine(const QString& text);
    void trimToLimits();
    void applyFilter();
    void capLineFragment();

    QList<LineEntry> m_displayRows;
    QString m_filterText;
    QString m_pendingAppend;
    QString m_lineFragment;
    // The unfinished line grew past the character cap: the rest of it is dropped when it ends.
    bool m_fragmentOverflowed = false;
    QList<LineEntry> m_completeLines;
    std::deque<qsizetype> m_lineChars; // characters of each kept line, oldest first
    qsizetype m_totalChars = 0;
    quint64 m_nextLineId = 0;
    Timing m_timing;
    QTimer m_flushTimer;
    OwnedTask m_sseTask;
};
