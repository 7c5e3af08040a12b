#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "platform/OwnedTask.h"

#include <QObject>
#include <QString>

#include <optional>

class BackendEndpoint;
class PythonBackend;

// What the background agent's log window shows: the last log text the backend served, whether a
// request is under way, the last request's failure and the truncation note. Owns the request, so
// a closed window is never written after it is gone.
class BackgroundAgentLogModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRequestTimeout{30000};

    explicit BackgroundAgentLogModel(BackendEndpoint* backend, QObject* parent = nullptr);
    BackgroundAgentLogModel(PythonBackend* backend, QObject* parent = nullptr);
    ~BackgroundAgentLogModel() override;

    BackendEndpoint* backend() const;
    bool hasBackend() const { return !m_backend.isNull(); }

    const QString& logContent() const { return m_logContent; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const QString& truncatedNote() const { return m_truncatedNote; }

    // Requests the log once; a new load replaces one that is still running.
    void load();

    // What a finished request means for the view; applied by load().
    struct Outcome
    {
        std::optional<QString> errorMessage;
        std::optional<QString> logContent; // unset: the old text stays
        QString truncatedNote;
    };
    static Outcome outcomeFromReply(const BackendReply& reply);

signals:
    void changed();
    void loadFinished();

private:
    QCoro::Task<> loadOnce(CancelToken token);
    void apply(const Outcome& outcome);

    BackendEndpointRef m_backend;
    QString m_logContent;
    bool m_isLoading = true;
    std::optional<QString> m_errorMessage;
    QString m_truncatedNote;
    OwnedTask m_loadTask; // last: cancelled before the rest goes
};
