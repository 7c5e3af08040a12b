#pragma once

#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeTopicPublished.h"

// The knowledge library's search setup and document freshness: the embeddings re-index status,
// its recovery per folder and the staleness checks and sweep. Its published fields announce
// their changes through the library's searchSetupChanged.
class KnowledgeLibrarySearchSetup
{
public:
    explicit KnowledgeLibrarySearchSetup(KnowledgeLibraryViewModel& library);
    ~KnowledgeLibrarySearchSetup();

    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, searchIndexMayBeRebuilding, setSearchIndexMayBeRebuilding, searchSetupChanged,
                                   false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, isStalenessSweeping, setIsStalenessSweeping, searchSetupChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, embeddingReindexLabel, setEmbeddingReindexLabel, searchSetupChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, embeddingLoadError, setEmbeddingLoadError, searchSetupChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, embeddingLoadErrorDisplay, setEmbeddingLoadErrorDisplay,
                                   searchSetupChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(KnowledgeSlugSet, searchRecoveryExhaustedSlugs, setSearchRecoveryExhaustedSlugs,
                             searchSetupChanged);

public:
    void startStalenessSweep();
    void stopStalenessSweep();
    QCoro::Task<> fetchEmbeddingReindexStatus(CancelToken token);
    QCoro::Task<> refreshEmbeddingReindexStatus(CancelToken token);
    bool shouldAutoRequestSearchSetup(const QString& slug);
    QCoro::Task<bool> requestEmbeddingReindex(CancelToken token, QString slug, bool userInitiated);
    QCoro::Task<std::optional<QByteArray>> postEmbeddingReindex(CancelToken token, QString slug, bool userInitiated);
    void noteSearchSetupFailure(const QString& slug);
    bool searchSetupNeedsAttention() const;
    QCoro::Task<> retrySearchSetup(CancelToken token);
    bool isSelectedFolderSearchSetupExhausted() const;
    bool selectedSlugIsMember(const KnowledgeSlugSet& slugs) const;
    QCoro::Task<> startSelectedFolderSearchSetup(CancelToken token);
    QCoro::Task<> reconcileSelectedFolder(CancelToken token);
    bool searchIndexMayBeRebuildingNow() const;
    QCoro::Task<> checkSelectedFolderFreshness(CancelToken token);
    QCoro::Task<> checkStaleness(CancelToken token, QString slug, bool userInitiated);
    QCoro::Task<> runStalenessSweep(CancelToken token);
    QCoro::Task<std::optional<qint64>> fetchStaleCount(CancelToken token, QString slug);
    const QString& embeddingReindexCurrentCorpus() const { return m_embeddingReindexCurrentCorpus; }
    int searchRecoveryAttempts(const QString& slug) const { return m_searchRecoveryAttempts.value(slug, 0); }
    // The recovery's attempts and last request for a folder that went.
    void forgetSearchRecovery(const QString& slug)
    {
        m_searchRecoveryAttempts.remove(slug);
        m_searchRecoveryLastRequest.remove(slug);
    }
    const std::optional<QDateTime>& searchRecoveryRateLimitUntil() const { return m_searchRecoveryRateLimitUntil; }
    // The backend asked the recovery to wait until `until`.
    void holdSearchRecoveryUntil(const QDateTime& until) { m_searchRecoveryRateLimitUntil = until; }
    void resetSearchRecoveryAttempts(const QString& slug) { m_searchRecoveryAttempts.remove(slug); }

private:
    bool searchRateLimitActive() const;
    void reportSearchSetupMessage(const QString& message, bool userInitiated);
    void applyStaleCount(const QString& slug, qint64 count);
    QString m_embeddingReindexCurrentCorpus;
    QHash<QString, QDateTime> m_searchRecoveryLastRequest;
    QHash<QString, int> m_searchRecoveryAttempts;
    std::optional<QDateTime> m_searchRecoveryRateLimitUntil;


    KnowledgeLibraryViewModel& m_library;
    // The library's weak link to the backend, read at each request.
    const BackendEndpointRef& m_backend;
    // Tasks last, so they are cancelled before the state they write goes away.
    OwnedTask m_stalenessTask;
};
