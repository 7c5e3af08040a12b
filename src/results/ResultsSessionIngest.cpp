#include "results/ResultsSession.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/bubbles/ResultsDeliverableFenceParser.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/MessagePayload.h"
#include "platform/Sha256HexDigits.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>

std::optional<DisplayWindowItem> ResultsSession::latestFencedItem(const QList<ChatMessage>& messages)
{
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->isUser() || it->bubbleType != BubbleType::agent || it->isBtw)
            continue;
        const QString text = it->text.trimmed();
        if (text.isEmpty())
            continue;
        const std::optional<ResultsDeliverableFenceParser::FencePayload> fence =
            ResultsDeliverableFenceParser::extractFence(text);
        if (!fence)
            continue;
        DisplayWindowItem item;
        item.id = QUuid::createUuid();
        item.inlineHTML = fence->body;
        item.contentType = fence->contentType;
        item.title = fence->defaultTitle;
        return item;
    }
    return std::nullopt;
}

QString ResultsSession::fenceHash(const QString& contentType, const std::optional<QString>& body)
{
    const QByteArray text = (contentType + u'\n' + body.value_or(QString())).toUtf8();
    return sha256HexDigits(QCryptographicHash::hash(text, QCryptographicHash::Sha256)).join(QString());
}

QString ResultsSession::commitFailureText(const std::optional<QString>& serverText)
{
    const QString limit = QCoreApplication::translate("ResultsSession", "revision limit reached",
                                                      "Server refusal text of the Results revision cap");
    if (serverText && serverText->contains(limit, Qt::CaseInsensitive)) {
        return QCoreApplication::translate(
            "ResultsSession",
            "This conversation has reached the maximum number of saved revisions. Delete older revisions to save new ones.",
            "Results revision cap reached");
    }
    return QCoreApplication::translate("ResultsSession", "Couldn't save to Results.", "Results generic save failure");
}

QString ResultsSession::missingArtifactText()
{
    return QCoreApplication::translate("ResultsSession", "Couldn't save to Results: the saved file is not in “%1”.",
                                       "Results save whose file is missing from the results folder")
        .arg(QDir::toNativeSeparators(resultsFolderPath()));
}

void ResultsSession::ingestThreadMessages(const QList<ChatMessage>& messages, const QString& threadID,
                                          PythonBackend* backend, const std::optional<QString>& conversationTitle)
{
    ingestThreadMessages(messages, threadID, endpointOf(backend), conversationTitle);
}

void ResultsSession::ingestThreadMessages(const QList<ChatMessage>& messages, const QString& threadID,
                                          BackendEndpoint* backend, const std::optional<QString>& conversationTitle)
{
    const QString thread = threadID.trimmed();
    if (thread.isEmpty())
        return;
    const bool bound = thread == m_boundThreadID;
    const std::optional<DisplayWindowItem> item = latestFencedItem(messages);
    if (!item) {
        if (bound) {
            clearPendingInline(thread);
            setBoundPendingUnseenInline(false);
            if (followsBoundConversation()) {
                m_current = latestItem(thread);
                showRevisionHeader(m_current);
            }
            emit sessionChanged();
        }
        return;
    }
    const QString hash = fenceHash(item->contentType, item->inlineHTML);
    const auto stored = m_latestItemByThread.constFind(thread);
    const bool committedAlready = m_lastCommittedFenceHash.value(thread) == hash;
    // Re-reading a fence that was committed keeps the committed revision on screen.
    const bool keepCommitted =
        committedAlready && stored != m_latestItemByThread.constEnd() && stored->isCommittedArtifact();
    if (!keepCommitted) {
        const bool changed = stored == m_latestItemByThread.constEnd() || stored->inlineHTML != item->inlineHTML
                             || stored->contentType != item->contentType;
        m_latestItemByThread.insert(thread, *item);
        if (bound && followsBoundConversation()) {
            m_current = item;
            showRevisionHeader(item);
        }
        if (bound) {
            if (changed)
                markPendingInline(thread, hash);
            else
                reconcilePendingInline(thread, hash);
        }
    }
    if (committedAlready) {
        clearPendingInline(thread);
        if (bound)
            setBoundPendingUnseenInline(false);
        emit sessionChanged();
        return;
    }
    if (!item->inlineHTML)
        return;
    if (bound) {
        m_commitState = ResultsCommitState::saving;
        m_commitError.reset();
        emit sessionChanged();
    }
    runAutoCommit(backend, thread, *item, *item->inlineHTML, conversationTitle, hash);
}

void ResultsSession::runAutoCommit(BackendEndpoint* backend, const QString& threadID, const DisplayWindowItem& item,
                                   const QString& body, const std::optional<QString>& conversationTitle,
                                   const QString& hash)
{
    const BackendEndpointRef endpoint(backend);
    const QString title = item.title;
    const QString contentType = item.contentType;
    // A superseded commit is cancelled and writes nothing; the newer one sets the state.
    m_commitTask.start([this, endpoint, threadID, title, contentType, body, conversationTitle,
                        hash](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<CommitFenceResult> committing = ResultsCommitClient::commit(
            token, endpoint.data(), threadID, title, contentType, body, conversationTitle, std::nullopt);
        CommitFenceResult result = co_await token.task(std::move(committing));
        QCoro::Task<> applying = applyCommitResult(token, std::move(result), endpoint.data(), threadID, hash);
        co_await std::move(applying);
    });
}

QCoro::Task<> ResultsSession::applyCommitResult(CancelToken token, CommitFenceResult result, BackendEndpoint* backend,
                                                QString threadID, QString hash)
{
    const BackendEndpointRef endpoint(backend);
    const bool bound = threadID == m_boundThreadID;
    if (!result.payload) {
        if (bound) {
            m_commitState = ResultsCommitState::failed;
            m_commitError = commitFailureText(result.errorMessage);
            emit sessionChanged();
        }
        co_return;
    }
    std::optional<DisplayWindowItem> committed;
    if (endpoint)
        committed = makeCommittedItem(*result.payload, endpointAuthToken(endpoint));
    if (!committed) {
        QCoro::Task<std::optional<ResultsCommitClient::LatestPayload>> fetching =
            ResultsCommitClient::fetchLatest(token, endpoint.data(), threadID);
        const std::optional<ResultsCommitClient::LatestPayload> latest = co_await token.task(std::move(fetching));
        if (latest && endpoint)
            committed = makeCommittedItem(*latest, endpointAuthToken(endpoint));
    }
    if (!committed) {
        if (threadID == m_boundThreadID) {
            m_commitState = ResultsCommitState::failed;
            // The backend saved it, but its file is not where this app looks.
            m_commitError = endpoint ? missingArtifactText() : commitFailureText(std::nullopt);
            emit sessionChanged();
        }
        co_return;
    }
    // A hydrate sent before this commit answers for the older state: its "none" must not drop it.
    nextHydrateGeneration(threadID);
    m_lastCommittedFenceHash.insert(threadID, hash);
    clearPendingInline(threadID);
    if (threadID == m_boundThreadID)
        setBoundPendingUnseenInline(false);
    bool isNew = true;
    if (result.deduped) {
        isNew = false;
    } else if (committed->revisionNumber) {
        const qint64 revision = *committed->revisionNumber;
        const auto known = m_lastKnownRevisionNumber.constFind(threadID);
        isNew = known == m_lastKnownRevisionNumber.constEnd() || *known != revision;
        if (isNew)
            m_lastKnownRevisionNumber.insert(threadID, revision);
    }
    applyLatestItem(*committed, threadID, isNew);
    if (threadID == m_boundThreadID) {
        m_commitState = ResultsCommitState::idle;
        m_commitError.reset();
    }
    if (isNew)
        loadCatalog(endpoint.data(), false);
    refreshManifest(endpoint.data(), committed->projectID);
    emit sessionChanged();
}

bool ResultsSession::applyLatestItem(const DisplayWindowItem& item, const QString& threadID, bool isNewRevision)
{
    m_latestItemByThread.insert(threadID, item);
    if (threadID == m_boundThreadID) {
        if (isNewRevision) {
            m_viewingProjectID.reset();
            m_selectedRevisionNumber.reset();
        }
        if (followsBoundConversation()) {
            m_current = item;
            showRevisionHeader(item);
        }
    }
    emit sessionChanged();
    if (!isNewRevision)
        return false;
    const QString projectID = item.projectID.value_or(QString()).trimmed();
    if (projectID.isEmpty())
        return flagThreadUnseen(threadID);
    if (!shouldFlagUnseen(projectID, threadID))
        return false;
    flagProjectUnseen(projectID, threadID);
    return true;
}

void ResultsSession::flagArrivedRevisionUnseen(const QString& projectID, const QString& threadID, qint64 revision)
{
    if (revision <= 0 || !m_lastSeenBaselineCompleted)
        return;
    const QString project = projectID.trimmed();
    const QString thread = threadID.trimmed();
    if (!isUUIDString(project))
        return;
    const auto mark = m_lastSeenMarks.revisions.constFind(project);
    if (mark != m_lastSeenMarks.revisions.constEnd() && *mark >= revision)
        return;
    if (shouldFlagUnseen(project, thread))
        insertUnseen(project, thread);
}

void ResultsSession::markPendingInline(const QString& threadID, const QString& hash)
{
    const QString thread = threadID.trimmed();
    const QString trimmedHash = hash.trimmed();
    if (thread.isEmpty() || trimmedHash.isEmpty() || thread != m_boundThreadID)
        return;
    setBoundPendingUnseenInline(true);
    setPendingInlineFenceHash(thread, trimmedHash);
    emit sessionChanged();
}

bool ResultsSession::reconcilePendingInline(const QString& threadID, const QString& hash)
{
    const QString thread = threadID.trimmed();
    if (thread.isEmpty() || thread != m_boundThreadID || !m_pendingInlineFenceHashByThread.contains(thread))
        return false;
    if (m_pendingInlineFenceHashByThread.value(thread) == hash && m_lastCommittedFenceHash.value(thread) != hash) {
        setBoundPendingUnseenInline(true);
        emit sessionChanged();
        return true;
    }
    clearPendingInline(thread);
    setBoundPendingUnseenInline(false);
    emit sessionChanged();
    return false;
}

void ResultsSession::settlePendingInline(const QString& threadID, bool isNewRevision)
{
    const QString thread = threadID.trimmed();
    if (thread.isEmpty())
        return;
    if (m_pendingInlineFenceHashByThread.contains(thread) && !isNewRevision) {
        if (thread == m_boundThreadID)
            setBoundPendingUnseenInline(true);
    } else {
        clearPendingInline(thread);
        if (thread == m_boundThreadID)
            setBoundPendingUnseenInline(false);
    }
    emit sessionChanged();
}

void ResultsSession::restoreBoundPendingInline(const QString& threadID)
{
    const QString thread = threadID.trimmed();
    if (!thread.isEmpty() && thread == m_boundThreadID && m_pendingInlineFenceHashByThread.contains(thread)) {
        setBoundPendingUnseenInline(true);
        emit sessionChanged();
    }
}

void ResultsSession::clearPendingInline(const QString& threadID)
{
    const QString thread = threadID.trimmed();
    if (thread.isEmpty())
        return;
    m_pendingInlineFenceHashByThread.remove(thread);
    savePendingInlineFenceHashes();
}
