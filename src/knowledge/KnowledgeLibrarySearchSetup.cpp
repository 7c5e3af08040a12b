#include "knowledge/KnowledgeLibrarySearchSetup.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "knowledge/KnowledgeCorpusAdminService.h"
#include "knowledge/KnowledgeFolderPhase.h"
#include "knowledge/KnowledgeJsonValues.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kSearchSetupAttemptLimit = 3;
constexpr qint64 kSearchSetupRequestGapSeconds = 300;
constexpr int kSearchSetupAcceptedPerPass = 2;
constexpr int kStalenessSweepFolderLimit = 20;
constexpr int kStalenessSweepParallel = 4;
constexpr std::chrono::milliseconds kReindexRequestTimeout{25000};

QString reindexStatusText(const QJsonObject& object, const QString& key)
{
    return object.value(key).toString().trimmed();
}

// "stale_count" when it is an integer, else 0.
qint64 staleCountOf(const QJsonObject& object)
{
    const QJsonValue value = object.value(QStringLiteral("stale_count"));
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (number != static_cast<double>(static_cast<qint64>(number)))
        return 0;
    return static_cast<qint64>(number);
}

} // namespace

KnowledgeLibrarySearchSetup::KnowledgeLibrarySearchSetup(KnowledgeLibraryViewModel& library)
    : m_library(library)
    , m_backend(library.backendLink())
{
}

KnowledgeLibrarySearchSetup::~KnowledgeLibrarySearchSetup() = default;

QCoro::Task<> KnowledgeLibrarySearchSetup::fetchEmbeddingReindexStatus(CancelToken token)
{
    const KnowledgeFetchResult fetched =
        co_await token.task(m_library.getKnowledgeJSON(token, QStringLiteral("knowledge/embedding_reindex/status")));
    if (!fetched.body)
        co_return;
    const QJsonDocument document = QJsonDocument::fromJson(*fetched.body);
    if (!document.isObject())
        co_return;
    const QJsonObject object = document.object();
    const QString state = reindexStatusText(object, QStringLiteral("state"));
    const std::optional<qint64> pendingCount = knowledgeJSONInt(object.value(QStringLiteral("corpora_pending")));
    const bool pending = pendingCount && *pendingCount > 0;
    const QString current = reindexStatusText(object, QStringLiteral("current_corpus"));

    setEmbeddingLoadError(reindexStatusText(object, QStringLiteral("load_error")));
    setEmbeddingLoadErrorDisplay(knowledgeErrorDisplayText(m_embeddingLoadError));
    m_embeddingReindexCurrentCorpus = current;

    QString label;
    if (state == u"preparing_model") {
        label = KnowledgeLibraryViewModel::tr("Preparing search…", "Knowledge global reindex banner");
    } else if (state == u"reindexing") {
        const auto row = std::find_if(m_library.corpora().cbegin(), m_library.corpora().cend(),
                                      [&current](const KnowledgeCorpusRow& candidate) { return candidate.slug == current; });
        if (pending && !current.isEmpty() && row != m_library.corpora().cend())
            label = KnowledgeLibraryViewModel::tr("Finishing search setup for “%1”…", "Knowledge global reindex banner").arg(row->label);
        else
            label = KnowledgeLibraryViewModel::tr("Finishing search setup…", "Knowledge global reindex banner");
    }
    if (!m_embeddingLoadErrorDisplay.isEmpty() && label.isEmpty())
        label = KnowledgeLibraryViewModel::tr("Search setup needs attention", "Knowledge global reindex banner");
    setEmbeddingReindexLabel(label);
}

bool KnowledgeLibrarySearchSetup::searchRateLimitActive() const
{
    return m_searchRecoveryRateLimitUntil && *m_searchRecoveryRateLimitUntil > m_library.now();
}

QCoro::Task<> KnowledgeLibrarySearchSetup::refreshEmbeddingReindexStatus(CancelToken token)
{
    if (!m_library.isWorkspaceForeground() || searchRateLimitActive())
        co_return;
    co_await token.task(fetchEmbeddingReindexStatus(token));

    const auto needsSetup = [](const KnowledgeCorpusRow& row) {
        return knowledgeFolderNeedsSearchSetup(row.digestStatus, row.semanticIndexState, row.sourceCount,
                                               row.searchIndexPending);
    };
    QStringList candidates;
    if (m_library.selectedSlug()) {
        for (const KnowledgeCorpusRow& row : std::as_const(m_library.corpora())) {
            if (row.slug == *m_library.selectedSlug() && needsSetup(row)) {
                candidates.append(row.slug);
                break;
            }
        }
    }
    for (const KnowledgeCorpusRow& row : std::as_const(m_library.corpora())) {
        if (needsSetup(row) && !candidates.contains(row.slug))
            candidates.append(row.slug);
    }

    int accepted = 0;
    for (const QString& slug : std::as_const(candidates)) {
        if (accepted >= kSearchSetupAcceptedPerPass)
            break;
        if (!shouldAutoRequestSearchSetup(slug))
            continue;
        if (co_await token.task(requestEmbeddingReindex(token, slug, false)))
            ++accepted;
    }
}

bool KnowledgeLibrarySearchSetup::shouldAutoRequestSearchSetup(const QString& slug)
{
    if (m_searchRecoveryExhaustedSlugs.contains(slug))
        return false;
    for (const KnowledgeCorpusRow& row : std::as_const(m_library.corpora())) {
        if (row.slug == slug && row.semanticIndexState.toLower() == u"reindexing")
            return false;
    }
    if (m_searchRecoveryAttempts.value(slug, 0) >= kSearchSetupAttemptLimit) {
        KnowledgeSlugSet exhausted = m_searchRecoveryExhaustedSlugs;
        exhausted.insert(slug);
        setSearchRecoveryExhaustedSlugs(exhausted);
        return false;
    }
    const auto last = m_searchRecoveryLastRequest.constFind(slug);
    if (last != m_searchRecoveryLastRequest.cend() && last->secsTo(m_library.now()) < kSearchSetupRequestGapSeconds)
        return false;
    return m_embeddingReindexLabel.isEmpty();
}

void KnowledgeLibrarySearchSetup::reportSearchSetupMessage(const QString& message, bool userInitiated)
{
    if (userInitiated)
        m_library.setStatusMessage(message);
    else
        m_library.showStatusMessage(message);
}

QCoro::Task<std::optional<QByteArray>> KnowledgeLibrarySearchSetup::postEmbeddingReindex(CancelToken token, QString slug,
                                                                                       bool userInitiated)
{
    const BackendEndpointRef backend = m_backend;
    const std::optional<BackendConnection> ready = co_await token.task(::waitForBackendReady(token, backend));
    std::optional<QUrl> url;
    if (ready && ready->backend && !endpointAuthToken(ready->backend).isEmpty() && ready->baseURL.isValid())
        url = backendURL(QStringLiteral("knowledge/embeddings/reindex"), ready->backend.data());
    if (!url) {
        reportSearchSetupMessage(knowledgeBackendNotReadyText(), userInitiated);
        co_return std::nullopt;
    }
    BackendRequest request = makeBackendRequest(*ready, *url, "POST");
    QJsonObject body;
    body.insert(QStringLiteral("corpus"), slug);
    request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeout = kReindexRequestTimeout;
    const BackendReply reply = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
    if (!reply.status) {
        if (reply.sent && reply.error)
            reportSearchSetupMessage(m_library.timeoutMessage(reply), userInitiated);
        else
            reportSearchSetupMessage(QStringLiteral("Unexpected response from search setup."), userInitiated);
        co_return std::nullopt;
    }
    if (reply.isSuccess())
        co_return reply.data.value_or(QByteArray());
    if (*reply.status == 429) {
        m_searchRecoveryRateLimitUntil = m_library.now().addSecs(60);
        reportSearchSetupMessage(KnowledgeLibraryViewModel::tr("Search setup is busy — Kavo will try again shortly.",
                                    "Knowledge embedding reindex rate limit"),
                                 userInitiated);
        co_return std::nullopt;
    }
    reportSearchSetupMessage(backendErrorMessage(reply.data.value_or(QByteArray()), *reply.status), userInitiated);
    co_return std::nullopt;
}

QCoro::Task<bool> KnowledgeLibrarySearchSetup::requestEmbeddingReindex(CancelToken token, QString slug, bool userInitiated)
{
    const std::optional<QByteArray> body = co_await token.task(postEmbeddingReindex(token, slug, userInitiated));
    QJsonDocument document;
    if (body)
        document = QJsonDocument::fromJson(*body);
    if (!body || !document.isObject()) {
        noteSearchSetupFailure(slug);
        co_return false;
    }
    const QJsonObject object = document.object();
    const QJsonValue ok = object.value(QStringLiteral("ok"));
    if (ok.isBool() && !ok.toBool()) {
        QString message = object.value(QStringLiteral("error")).toString().trimmed();
        if (message.isEmpty())
            message = QStringLiteral("Search setup failed.");
        reportSearchSetupMessage(message, userInitiated);
        noteSearchSetupFailure(slug);
        co_return false;
    }
    m_searchRecoveryLastRequest.insert(slug, m_library.now());
    const QString reason = object.value(QStringLiteral("reason")).toString().toLower();
    const bool accepted = object.value(QStringLiteral("scheduled")).toBool(false)
        || reason == u"already_inflight" || reason == u"chat_busy_deferred";
    if (accepted)
        m_searchRecoveryAttempts.insert(slug, 0);
    else
        m_searchRecoveryAttempts.insert(slug, m_searchRecoveryAttempts.value(slug, 0) + 1);
    co_await token.task(fetchEmbeddingReindexStatus(token));
    co_return accepted;
}

void KnowledgeLibrarySearchSetup::noteSearchSetupFailure(const QString& slug)
{
    m_searchRecoveryLastRequest.insert(slug, m_library.now());
    const int attempts = m_searchRecoveryAttempts.value(slug, 0) + 1;
    m_searchRecoveryAttempts.insert(slug, attempts);
    if (attempts >= kSearchSetupAttemptLimit) {
        KnowledgeSlugSet exhausted = m_searchRecoveryExhaustedSlugs;
        exhausted.insert(slug);
        setSearchRecoveryExhaustedSlugs(exhausted);
    }
}

bool KnowledgeLibrarySearchSetup::searchSetupNeedsAttention() const
{
    const QList<KnowledgeCorpusRow> rows = m_library.search()->searchScopeRows();
    return std::any_of(rows.cbegin(), rows.cend(), [this](const KnowledgeCorpusRow& row) {
        return m_searchRecoveryExhaustedSlugs.contains(row.slug);
    });
}

QCoro::Task<> KnowledgeLibrarySearchSetup::retrySearchSetup(CancelToken token)
{
    const QList<KnowledgeCorpusRow> rows = m_library.search()->searchScopeRows();
    int accepted = 0;
    for (const KnowledgeCorpusRow& row : rows) {
        if (!m_searchRecoveryExhaustedSlugs.contains(row.slug))
            continue;
        KnowledgeSlugSet exhausted = m_searchRecoveryExhaustedSlugs;
        exhausted.remove(row.slug);
        setSearchRecoveryExhaustedSlugs(exhausted);
        m_searchRecoveryAttempts.insert(row.slug, 0);
        m_searchRecoveryLastRequest.remove(row.slug);
        if (co_await token.task(requestEmbeddingReindex(token, row.slug, false)))
            ++accepted;
        if (accepted >= kSearchSetupAcceptedPerPass || searchRateLimitActive())
            break;
    }
}

bool KnowledgeLibrarySearchSetup::selectedSlugIsMember(const KnowledgeSlugSet& slugs) const
{
    return m_library.selectedSlug() && slugs.contains(*m_library.selectedSlug());
}

bool KnowledgeLibrarySearchSetup::isSelectedFolderSearchSetupExhausted() const
{
    return selectedSlugIsMember(m_searchRecoveryExhaustedSlugs);
}

QCoro::Task<> KnowledgeLibrarySearchSetup::startSelectedFolderSearchSetup(CancelToken token)
{
    if (!m_library.selectedSlug())
        co_return;
    const QString slug = *m_library.selectedSlug();
    KnowledgeSlugSet exhausted = m_searchRecoveryExhaustedSlugs;
    exhausted.remove(slug);
    setSearchRecoveryExhaustedSlugs(exhausted);
    m_searchRecoveryAttempts.insert(slug, 0);
    m_searchRecoveryLastRequest.remove(slug);
    m_library.setStatusMessage(KnowledgeLibraryViewModel::tr("Starting search setup…", "Knowledge manual search recovery"));
    co_await token.task(requestEmbeddingReindex(token, slug, true));
}

QCoro::Task<> KnowledgeLibrarySearchSetup::reconcileSelectedFolder(CancelToken token)
{
    if (!m_library.selectedSlug())
        co_return;
    const QString slug = *m_library.selectedSlug();
    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(m_library.adminCredentials(token));
    if (!credentials) {
        m_library.setStatusMessage(KnowledgeCorpusAdminService::backendNotReadyText());
        co_return;
    }
    m_library.setStatusMessage(KnowledgeCorpusAdminService::reconcilingText());
    const KnowledgeCorpusAdminService::ReconcileOutcome outcome =
        co_await token.task(KnowledgeCorpusAdminService::reconcile(token, slug, *credentials));
    m_library.setStatusMessage(KnowledgeCorpusAdminService::reconcileResultText(outcome));
    co_await token.task(m_library.loadCorpora(token, true));
    m_library.jobs()->startStatusPolling({});
}

bool KnowledgeLibrarySearchSetup::searchIndexMayBeRebuildingNow() const
{
    if (m_embeddingReindexLabel.isEmpty())
        return false;
    if (!m_embeddingLoadErrorDisplay.isEmpty())
        return true;
    if (m_library.search()->searchScope() == KnowledgeSearchScope::library)
        return true;
    if (!m_embeddingReindexCurrentCorpus.isEmpty())
        return !m_library.selectedSlug() || *m_library.selectedSlug() == m_embeddingReindexCurrentCorpus;
    const QList<KnowledgeCorpusRow> rows = m_library.search()->searchScopeRows();
    return std::any_of(rows.cbegin(), rows.cend(), [](const KnowledgeCorpusRow& row) {
        const QString state = row.semanticIndexState.trimmed().toLower();
        return row.digestStatus.trimmed().toLower() == u"complete" && row.sourceCount >= 1
            && (row.searchIndexPending || (state != u"ready" && state != u"fts_only"));
    });
}

QCoro::Task<> KnowledgeLibrarySearchSetup::checkSelectedFolderFreshness(CancelToken token)
{
    if (!m_library.selectedSlug())
        co_return;
    const QString slug = *m_library.selectedSlug();
    m_library.setStatusMessage(KnowledgeLibraryViewModel::tr("Checking document freshness…", "Knowledge staleness check in progress"));
    co_await token.task(checkStaleness(token, slug, true));
}

void KnowledgeLibrarySearchSetup::applyStaleCount(const QString& slug, qint64 count)
{
    QList<KnowledgeCorpusRow> rows = m_library.corpora();
    for (KnowledgeCorpusRow& row : rows) {
        if (row.slug == slug)
            row.staleCount = count;
    }
    m_library.setCorpora(rows);
}

QCoro::Task<> KnowledgeLibrarySearchSetup::checkStaleness(CancelToken token, QString slug, bool userInitiated)
{
    const QString path = m_library.folderPath(slug, QStringLiteral("check_staleness"));
    const KnowledgeStatusProperty property =
        userInitiated ? KnowledgeStatusProperty::statusMessage : KnowledgeStatusProperty::none;
    QString failure;
    const std::optional<QByteArray> body =
        co_await token.task(m_library.postKnowledgeJSON(token, path, QJsonObject(), property, &failure));
    const bool selected = m_library.selectedSlug() && *m_library.selectedSlug() == slug;
    if (!body) {
        if (userInitiated && selected) {
            const QString text = failure.trimmed();
            if (text.isEmpty())
                m_library.setStatusMessage(KnowledgeLibraryViewModel::tr("Could not check document freshness.", "Knowledge staleness check failure"));
            else
                m_library.setStatusMessage(text);
        }
        co_return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*body);
    if (!document.isObject()) {
        if (userInitiated && selected)
            m_library.setStatusMessage(KnowledgeLibraryViewModel::tr("Could not check document freshness.", "Knowledge staleness check parse failure"));
        co_return;
    }
    const qint64 count = staleCountOf(document.object());
    applyStaleCount(slug, count);
    if (!selected)
        co_return;
    QString message = QStringLiteral("Documents are up to date.");
    if (count >= 1)
        message = QString::number(count) + QStringLiteral(" document file(s) changed on disk.");
    reportSearchSetupMessage(message, userInitiated);
}

QCoro::Task<std::optional<qint64>> KnowledgeLibrarySearchSetup::fetchStaleCount(CancelToken token, QString slug)
{
    const QString path = m_library.folderPath(slug, QStringLiteral("check_staleness"));
    const std::optional<QByteArray> body =
        co_await token.task(m_library.postKnowledgeJSON(token, path, QJsonObject(), KnowledgeStatusProperty::none));
    if (!body)
        co_return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*body);
    if (!document.isObject())
        co_return std::nullopt;
    co_return staleCountOf(document.object());
}

QCoro::Task<> KnowledgeLibrarySearchSetup::runStalenessSweep(CancelToken token)
{
    if (!m_library.isWorkspaceForeground())
        co_return;
    QStringList slugs;
    for (const KnowledgeCorpusRow& row : std::as_const(m_library.corpora())) {
        if (slugs.size() >= kStalenessSweepFolderLimit)
            break;
        if (row.digestStatus.toLower() != u"running")
            slugs.append(row.slug);
    }
    if (slugs.isEmpty())
        co_return;

    setIsStalenessSweeping(true);
    const QPointer<KnowledgeLibraryViewModel> self(&m_library);
    struct FinishedCheck
    {
        QString slug;
        std::optional<qint64> count;
    };
    QList<FinishedCheck> finished;
    QTimer childDone;
    childDone.setSingleShot(true);
    childDone.setInterval(0);
    int inFlight = 0;
    qsizetype next = 0;
    // Children last: leaving this frame cancels the checks still in flight.
    std::vector<std::unique_ptr<OwnedTask>> children;
    try {
        for (;;) {
            while (inFlight < kStalenessSweepParallel && next < slugs.size() && !token.isCancelled()
                   && m_library.isWorkspaceForeground()) {
                const QString slug = slugs.at(next++);
                ++inFlight;
                auto& child = children.emplace_back(std::make_unique<OwnedTask>());
                child->start([this, slug, &finished, &childDone, &inFlight](CancelToken childToken) -> QCoro::Task<> {
                    std::optional<qint64> count;
                    try {
                        count = co_await childToken.task(fetchStaleCount(childToken, slug));
                    } catch (const TaskCancelled&) {
                        --inFlight;
                        throw;
                    }
                    --inFlight;
                    finished.append({slug, count});
                    childDone.start();
                });
            }
            if (inFlight == 0)
                break;
            co_await token.signal(&childDone, &QTimer::timeout);
            const QList<FinishedCheck> arrived = std::exchange(finished, {});
            for (const FinishedCheck& check : arrived) {
                if (check.count)
                    applyStaleCount(check.slug, *check.count);
            }
            if (!m_library.isWorkspaceForeground() && inFlight == 0)
                break;
        }
    } catch (const TaskCancelled&) {
        if (self)
            self->searchSetup()->setIsStalenessSweeping(false);
        throw;
    }
    setIsStalenessSweeping(false);
}

void KnowledgeLibrarySearchSetup::startStalenessSweep()
{
    if (!m_library.isWorkspaceForeground())
        return;
    m_stalenessTask.start([this](CancelToken token) { return runStalenessSweep(token); });
}

void KnowledgeLibrarySearchSetup::stopStalenessSweep()
{
    m_stalenessTask.cancel();
    setIsStalenessSweeping(false);
}
