#include "knowledge/KnowledgeLibraryViewModel.h"

#include "chat/bubbles/KnowledgeCitation.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "platform/Log.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPair>
#include <QPointer>

KAVO_DECLARE_LOGGING_CATEGORY(lcKnowledgeLibrary)

namespace {

QString libraryListFailureFallbackText()
{
    return QStringLiteral("Could not load library.");
}

} // namespace

QCoro::Task<> KnowledgeLibraryViewModel::loadCorpora(CancelToken token, bool showLoading)
{
    const bool wasEmpty = m_corpora.isEmpty();
    if (wasEmpty)
        setCorporaLoadState(CorporaLoadState::loading());
    // A load cut short must not leave the list "loading"; the model may be gone by then.
    const QPointer<KnowledgeLibraryViewModel> self(this);
    try {
        const KnowledgeFetchResult fetched = co_await token.task(fetchLibraryList(token));
        if (!fetched.body) {
            if (m_corpora.isEmpty()) {
                // The failure this load met, not whatever the status line shows now.
                QString message = fetched.failureText.trimmed();
                if (message.isEmpty())
                    message = libraryListFailureFallbackText();
                setCorporaLoadState(CorporaLoadState::failed(message));
            }
            settleCorporaLoadState(wasEmpty);
            co_return;
        }

        const KnowledgeCorpusListParse parsed = parseKnowledgeCorpusList(*fetched.body);
        if (parsed.error) {
            if (m_corpora.isEmpty()) {
                replaceStatusText(*parsed.error);
                setCorporaLoadState(CorporaLoadState::failed(*parsed.error));
            }
            settleCorporaLoadState(wasEmpty);
            co_return;
        }

        setCorporaLoadState(CorporaLoadState::loaded());
        if (showLoading)
            clearExpiredStatusPin();
        QHash<QString, qint64> previousStaleCounts;
        for (const KnowledgeCorpusRow& row : std::as_const(m_corpora))
            previousStaleCounts.insert(row.slug, row.staleCount);
        QList<KnowledgeCorpusRow> rows = parsed.rows;
        for (KnowledgeCorpusRow& row : rows) {
            const auto previous = previousStaleCounts.constFind(row.slug);
            if (previous != previousStaleCounts.cend())
                row.staleCount = *previous;
        }
        setCorpora(rows);

        const auto listed = [&rows](const QString& slug) {
            return std::any_of(rows.cbegin(), rows.cend(), [&slug](const KnowledgeCorpusRow& row) { return row.slug == slug; });
        };
        if (!m_selectedSlug || !listed(*m_selectedSlug)) {
            std::optional<QString> choice;
            if (m_selectedSlug) {
                QList<QPair<QString, QString>> slugsAndLabels;
                for (const KnowledgeCorpusRow& row : std::as_const(rows))
                    slugsAndLabels.append({row.slug, row.label});
                choice = corpusSlugMatchingLabel(m_pendingCorpusLabel, slugsAndLabels);
            }
            if (!choice && !rows.isEmpty())
                choice = rows.first().slug;
            setSelectedSlug(choice);
        }
        m_pendingCorpusLabel.reset();
        m_jobs->startStatusPolling({});
        if (showLoading)
            m_searchSetup->startStalenessSweep();
        startOperation([this](CancelToken statusToken) { return m_searchSetup->refreshEmbeddingReindexStatus(statusToken); });
        settleCorporaLoadState(wasEmpty);
    } catch (const TaskCancelled&) {
        if (self)
            self->settleCorporaLoadState(wasEmpty);
        throw;
    }
}

QCoro::Task<KnowledgeFetchResult> KnowledgeLibraryViewModel::fetchLibraryList(CancelToken token)
{
    const QString path = QStringLiteral("knowledge/list");
    KnowledgeFetchResult first = co_await token.task(getKnowledgeJSON(token, path, m_timeouts.request));
    // One retry, and only after this request itself timed out.
    if (first.body || !first.timedOut)
        co_return first;
    co_await token.sleep(m_timeouts.listRetryPause);
    KnowledgeFetchResult retried = co_await token.task(getKnowledgeJSON(token, path, m_timeouts.listRetry));
    co_return retried;
}

void KnowledgeLibraryViewModel::settleCorporaLoadState(bool wasEmpty)
{
    if (wasEmpty && m_corporaLoadState.kind() == CorporaLoadState::Kind::loading)
        setCorporaLoadState(CorporaLoadState::idle());
}

QCoro::Task<> KnowledgeLibraryViewModel::loadTopics(CancelToken token)
{
    const KnowledgeFetchResult fetched = co_await token.task(getKnowledgeJSON(token, QStringLiteral("knowledge/topics")));
    if (!fetched.body)
        co_return;
    const QJsonDocument document = QJsonDocument::fromJson(*fetched.body);
    if (!document.isObject())
        co_return;
    const QJsonValue topics = document.object().value(QStringLiteral("topics"));
    if (!topics.isArray())
        co_return;
    const QJsonArray entries = topics.toArray();
    if (!std::all_of(entries.begin(), entries.end(), [](const QJsonValue& entry) { return entry.isObject(); }))
        co_return;

    KnowledgeTopicIndex index;
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        const QJsonValue topic = object.value(QStringLiteral("topic"));
        if (!topic.isString() || topic.toString().isEmpty())
            continue;
        QList<KnowledgeTopicCorpus> folders;
        const QJsonArray carriers = object.value(QStringLiteral("corpora")).toArray();
        for (const QJsonValue& carrier : carriers) {
            if (!carrier.isObject())
                continue;
            const QJsonObject folder = carrier.toObject();
            KnowledgeTopicCorpus corpus;
            if (folder.value(QStringLiteral("slug")).isString())
                corpus.slug = folder.value(QStringLiteral("slug")).toString();
            if (folder.value(QStringLiteral("label")).isString())
                corpus.label = folder.value(QStringLiteral("label")).toString();
            if (corpus.slug || corpus.label)
                folders.append(corpus);
        }
        if (folders.size() >= 2)
            index.insert(topic.toString().toLower(), folders);
    }
    m_topicIndex = index;
    refreshAlsoInCorpora();
}

bool KnowledgeLibraryViewModel::showsEmptyLibraryWelcome() const
{
    if (m_search->unifiedSearchPanelPinned())
        return false;
    return m_corporaLoadState.kind() == CorporaLoadState::Kind::loaded && m_corpora.isEmpty() && !m_selectedSlug;
}

void KnowledgeLibraryJobs::startStatusPolling(const QStringList& extraSlugs)
{
    for (const QString& slug : extraSlugs) {
        if (!slug.isEmpty())
            m_extraPollSlugs.insert(slug);
    }
    if (!m_library.isWorkspaceForeground())
        return;
    startDigestStream();
    // A live loop picks the new slugs up on its next pass.
    if (m_pollTask.isRunning())
        return;
    const quint64 generation = ++m_pollGeneration;
    m_pollTask.start([this, generation](CancelToken token) -> QCoro::Task<> {
        co_await token.task(runStatusPolling(token, generation));
    });
}

QCoro::Task<> KnowledgeLibraryJobs::runStatusPolling(CancelToken token, quint64 generation)
{
    // The task handle is replaced only after this loop was cancelled, so an ending loop never
    // clears a newer one; the generation names the loop in the log.
    qCDebug(lcKnowledgeLibrary, "status poll %llu started", static_cast<unsigned long long>(generation));
    for (;;) {
        token.throwIfCancelled();
        co_await token.task(m_library.searchSetup()->fetchEmbeddingReindexStatus(token));
        const QStringList slugs = slugsToPoll(m_digestSSEConnected);
        if (!slugs.isEmpty()) {
            for (const QString& slug : slugs)
                co_await token.task(m_library.refreshFolderStatus(token, slug));
            if (m_digestSSEConnected)
                co_await token.sleep(kPollPauseWhileStreaming);
            else
                co_await token.sleep(kPollPauseWithoutStream);
            co_await token.task(m_library.loadCorpora(token, false));
        } else if (!m_digestSSETrackedSlugs.isEmpty()) {
            co_await token.task(m_library.loadCorpora(token, false));
            co_await token.sleep(kPollPauseWhileStreaming);
        } else {
            co_await token.sleep(kPollPauseWhileStreaming);
        }
    }
}

QStringList KnowledgeLibraryJobs::slugsToPoll(bool excludingStreamTracked) const
{
    KnowledgeSlugSet slugs;
    for (const KnowledgeCorpusRow& row : m_library.corpora()) {
        const QString status = row.digestStatus.toLower();
        const QString index = row.semanticIndexState.toLower();
        const bool complete = status == u"complete";
        if (status == u"running")
            slugs.insert(row.slug);
        if (row.libraryReady == false && complete && row.sourceCount > 0)
            slugs.insert(row.slug);
        if (complete && row.sourceCount >= 1 && index != u"ready" && index != u"fts_only")
            slugs.insert(row.slug);
        if (row.searchIndexPending && complete)
            slugs.insert(row.slug);
    }
    for (auto it = m_runningStatus.cbegin(); it != m_runningStatus.cend(); ++it)
        slugs.insert(it.key());
    slugs.unite(m_pausingCorpusSlugs);
    slugs.unite(m_extraPollSlugs);
    if (m_library.selectedSlug()) {
        for (const KnowledgeCorpusRow& row : m_library.corpora()) {
            if (row.slug != *m_library.selectedSlug())
                continue;
            if (row.resumable || row.digestStatus.toLower() == u"partial")
                slugs.insert(row.slug);
            break;
        }
    }
    if (excludingStreamTracked)
        slugs.subtract(m_digestSSETrackedSlugs);
    return slugs.values();
}

bool KnowledgeLibraryJobs::isFolderDigestRunning(const QString& slug) const
{
    if (m_runningStatus.contains(slug) || m_pausingCorpusSlugs.contains(slug))
        return true;
    for (const KnowledgeCorpusRow& row : m_library.corpora()) {
        if (row.slug == slug)
            return row.digestStatus.trimmed().toLower() == u"running";
    }
    return false;
}

void KnowledgeLibraryJobs::setRunningStatus(const QString& slug, const std::optional<QString>& status,
                                                 std::optional<double> fraction,
                                                 const std::optional<QString>& currentFile,
                                                 const std::optional<QString>& jobKind)
{
    KnowledgeSlugTexts statuses = m_runningStatus;
    KnowledgeSlugFractions fractions = m_runningFraction;
    KnowledgeSlugTexts files = m_runningCurrentFile;
    KnowledgeSlugTexts kinds = m_knowledgeJobKinds;
    if (status)
        statuses.insert(slug, *status);
    if (fraction)
        fractions.insert(slug, *fraction);
    else if (status)
        fractions.remove(slug);
    if (currentFile)
        files.insert(slug, *currentFile);
    else if (status)
        files.remove(slug);
    if (jobKind)
        kinds.insert(slug, *jobKind);
    setRunningStatusMap(statuses);
    setRunningFractionMap(fractions);
    setRunningCurrentFile(files);
    setKnowledgeJobKinds(kinds);
}

void KnowledgeLibraryJobs::clearRunningStatus(const QString& slug)
{
    KnowledgeSlugTexts statuses = m_runningStatus;
    KnowledgeSlugFractions fractions = m_runningFraction;
    KnowledgeSlugTexts kinds = m_knowledgeJobKinds;
    KnowledgeSlugTexts files = m_runningCurrentFile;
    statuses.remove(slug);
    fractions.remove(slug);
    kinds.remove(slug);
    files.remove(slug);
    setRunningStatusMap(statuses);
    setRunningFractionMap(fractions);
    setKnowledgeJobKinds(kinds);
    setRunningCurrentFile(files);
}
