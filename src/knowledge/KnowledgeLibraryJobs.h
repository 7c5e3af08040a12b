#pragma once

#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeTopicPublished.h"

#include <chrono>
#include <functional>

// The knowledge library's running jobs: each folder's progress, job kind and pausing mark, the
// digest stream that reports them, the status polling beside it, and pausing and resuming.
// Its published fields announce their changes through the library's runningJobsChanged.
class KnowledgeLibraryJobs
{
public:
    explicit KnowledgeLibraryJobs(KnowledgeLibraryViewModel& library);
    ~KnowledgeLibraryJobs();

    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(KnowledgeSlugTexts, runningStatus, setRunningStatusMap, runningJobsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(KnowledgeSlugFractions, runningFraction, setRunningFractionMap, runningJobsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(KnowledgeSlugTexts, knowledgeJobKinds, setKnowledgeJobKinds, runningJobsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(KnowledgeSlugTexts, runningCurrentFile, setRunningCurrentFile, runningJobsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(KnowledgeSlugSet, pausingCorpusSlugs, setPausingCorpusSlugs, runningJobsChanged);

public:
    const KnowledgeSlugSet& extraPollSlugs() const { return m_extraPollSlugs; }
    quint64 pollGeneration() const { return m_pollGeneration; }
    bool isPolling() const { return m_pollTask.isRunning(); }
    quint64 digestSSEGeneration() const { return m_digestSSEGeneration; }
    bool digestSSEConnected() const { return m_digestSSEConnected; }
    const KnowledgeSlugSet& digestSSETrackedSlugs() const { return m_digestSSETrackedSlugs; }
    const KnowledgeSlugSet& notifiedCompleteSlugs() const { return m_notifiedCompleteSlugs; }
    // A folder that went: its completion notice and its extra polling are forgotten.
    void forgetCompletionNotice(const QString& slug) { m_notifiedCompleteSlugs.remove(slug); }
    void noteCompletionNotice(const QString& slug) { m_notifiedCompleteSlugs.insert(slug); }
    void stopExtraPolling(const QString& slug) { m_extraPollSlugs.remove(slug); }
    void stopDigestStream();
    void startStatusPolling(const QStringList& extraSlugs = {});
    // Whether a folder has a job running or being paused, or its row says "running".
    bool isFolderDigestRunning(const QString& slug) const;
    void setRunningStatus(const QString& slug, const std::optional<QString>& status, std::optional<double> fraction,
                          const std::optional<QString>& currentFile, const std::optional<QString>& jobKind);
    void clearRunningStatus(const QString& slug);
    QStringList slugsToPoll(bool excludingStreamTracked) const;
    void startDigestStream();
    QCoro::Task<> runDigestStream(CancelToken token, quint64 generation);
    QCoro::Task<> handleDigestEvent(CancelToken token, QJsonObject event);
    void notifyDigestComplete(const QString& slug, bool ready);
    // Pacing of the digest stream's reconnections; tests shorten it.
    struct StreamTiming
    {
        std::chrono::milliseconds firstRetry{500};
        std::chrono::milliseconds longestRetry{8000};
        std::chrono::milliseconds addressWait{1000};
        std::chrono::milliseconds stableConnection{1000};
    };
    void setStreamTiming(const StreamTiming& timing) { m_streamTiming = timing; }
    // The status poll's pause between passes, with the digest stream connected and without it.
    static constexpr std::chrono::milliseconds kPollPauseWhileStreaming{5000};
    static constexpr std::chrono::milliseconds kPollPauseWithoutStream{2000};
    // Where finished digests are announced (slug, label, ready, workspace in front); the window
    // layer sets it to its desktop notice.
    static std::function<void(const QString&, const QString&, bool, bool)>& digestCompleteNotifier();
    QString jobKind(const QString& slug) const;
    std::optional<double> runningFractionForFolder(const QString& slug) const;
    KnowledgeFolderPhase folderPhase(const KnowledgeCorpusRow& row) const;
    std::optional<QString> progressLabel(const QString& slug) const;
    std::optional<QString> currentFileLabel(const QString& slug) const;
    bool isSelectedFolderPausing() const;
    QCoro::Task<> pauseFolder(CancelToken token);
    bool selectedFolderIsResumable() const;
    QCoro::Task<> resumeFolder(CancelToken token);

    // Fills the running maps; true when a summary upgrade reported new progress.
    bool applyRunningJob(const QString& slug, const QString& jobKindText, const QJsonObject& payload);

private:
    QCoro::Task<> runStatusPolling(CancelToken token, quint64 generation);
    QCoro::Task<bool> readDigestStreamOnce(CancelToken token, quint64 generation, QString* failure, bool* stayedOpen);
    void endDigestStream(quint64 generation);
    StreamTiming m_streamTiming;
    KnowledgeSlugSet m_extraPollSlugs;
    quint64 m_pollGeneration = 0;
    quint64 m_digestSSEGeneration = 0;
    bool m_digestSSEConnected = false;
    KnowledgeSlugSet m_digestSSETrackedSlugs;
    KnowledgeSlugSet m_notifiedCompleteSlugs;


    KnowledgeLibraryViewModel& m_library;
    // The library's weak link to the backend, read at each request.
    const BackendEndpointRef& m_backend;
    // Tasks last, so they are cancelled before the state they write goes away.
    OwnedTask m_digestSSETask;
    OwnedTask m_pollTask;
};
