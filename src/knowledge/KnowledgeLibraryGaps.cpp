#include "knowledge/KnowledgeLibraryGaps.h"

#include "knowledge/KnowledgeLibraryAdding.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeRequestFailure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

KnowledgeLibraryGaps::KnowledgeLibraryGaps(KnowledgeLibraryViewModel& library)
    : m_library(library)
{
}

KnowledgeLibraryGaps::~KnowledgeLibraryGaps() = default;

QCoro::Task<> KnowledgeLibraryGaps::loadKnowledgeGaps(CancelToken token)
{
    const KnowledgeFetchResult fetched =
        co_await token.task(m_library.getKnowledgeJSON(token, QStringLiteral("knowledge/gaps?limit=20&topic_limit=20")));
    if (!fetched.body) {
        setKnowledgeGaps({});
        setTopicConfidenceRows({});
        if (m_library.statusMessage().trimmed().isEmpty())
            m_library.showStatusMessage(QStringLiteral("Could not load unanswered searches."));
        co_return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*fetched.body);
    const QJsonObject object = document.object();
    const QJsonValue gapsValue = object.value(QStringLiteral("gaps"));
    const QJsonArray gaps = gapsValue.toArray();
    const bool valid = document.isObject() && !object.isEmpty() && gapsValue.isArray()
        && std::all_of(gaps.begin(), gaps.end(), [](const QJsonValue& gap) { return gap.isObject(); });
    if (!valid) {
        setKnowledgeGaps({});
        setTopicConfidenceRows({});
        m_library.replaceStatusText(QStringLiteral("Invalid gaps response from backend."));
        co_return;
    }
    QList<KnowledgeGapRow> rows;
    for (const QJsonValue& gap : gaps) {
        if (std::optional<KnowledgeGapRow> row = knowledgeGapRowFromJSON(gap.toObject()))
            rows.append(*row);
    }
    QList<KnowledgeTopicConfidenceRow> topics;
    for (const QJsonValue& topic : object.value(QStringLiteral("topic_confidence")).toArray()) {
        if (!topic.isObject())
            continue;
        if (std::optional<KnowledgeTopicConfidenceRow> row = knowledgeTopicConfidenceRowFromJSON(topic.toObject()))
            topics.append(*row);
    }
    setKnowledgeGaps(rows);
    setTopicConfidenceRows(topics);
}

QCoro::Task<bool> KnowledgeLibraryGaps::resolveGap(CancelToken token, QString id)
{
    if (id.isEmpty())
        co_return false;
    QJsonObject body;
    body.insert(QStringLiteral("id"), id);
    const std::optional<QByteArray> reply = co_await token.task(
        m_library.postKnowledgeJSON(token, QStringLiteral("knowledge/gaps/resolve"), body, KnowledgeStatusProperty::statusMessage));
    if (!reply) {
        if (m_library.statusMessage().isEmpty())
            m_library.replaceStatusText(QStringLiteral("Could not reach backend to dismiss gap."));
        co_return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*reply);
    if (document.isObject() && document.object().value(QStringLiteral("ok")) == QJsonValue(true))
        co_return true;
    const QString message = backendErrorMessage(*reply, 200);
    m_library.replaceStatusText(message);
    co_return false;
}

QCoro::Task<> KnowledgeLibraryGaps::dismissGap(CancelToken token, KnowledgeGapRow gap)
{
    if (gap.id.isEmpty()) {
        m_library.replaceStatusText(QStringLiteral("Cannot dismiss gap — missing stable id."));
        co_return;
    }
    // Named, not awaited inside the condition: GCC 12 mislays the frame of this body otherwise.
    const bool resolved = co_await token.task(resolveGap(token, gap.id));
    if (resolved) {
        co_await token.task(loadKnowledgeGaps(token));
        co_return;
    }
    if (m_library.statusMessage().isEmpty())
        m_library.replaceStatusText(QStringLiteral("Could not dismiss unanswered search."));
}

void KnowledgeLibraryGaps::searchGapQuery(const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return;
    m_library.search()->setSearchQuery(trimmed);
    if (!m_library.search()->searchScopeChosenExplicitly()) {
        const bool folderSelected = !m_library.selectedSlug().value_or(QString()).trimmed().isEmpty();
        m_library.search()->setSearchScope(folderSelected ? KnowledgeSearchScope::folder : KnowledgeSearchScope::library);
    }
    m_library.startOperation([this](CancelToken token) { return m_library.search()->runSearch(token, true); });
}

void KnowledgeLibraryGaps::addDocumentsForGap(const KnowledgeGapRow& gap)
{
    const QString corpus = gap.corpus.trimmed();
    if (!corpus.isEmpty()) {
        for (const KnowledgeCorpusRow& row : std::as_const(m_library.corpora())) {
            if (row.slug == corpus || QString::localeAwareCompare(row.label.toLower(), corpus.toLower()) == 0) {
                m_library.setSelectedSlug(row.slug);
                const QString message = QStringLiteral("Gap for “") + row.label
                    + QStringLiteral("” — add documents below or refresh the library.");
                m_library.replaceStatusText(message);
                return;
            }
        }
    }
    m_library.setSelectedSlug(std::nullopt);
    const QString message = QStringLiteral("Add documents to address: “") + gap.query + QStringLiteral("”");
    m_library.replaceStatusText(message);
}

bool KnowledgeLibraryGaps::hasAddGapHint() const
{
    return !m_library.adding()->addGapHintQuery().trimmed().isEmpty();
}

QCoro::Task<> KnowledgeLibraryGaps::openAddSheetForGap(CancelToken token, KnowledgeGapRow gap)
{
    if (m_library.corpora().isEmpty())
        co_await token.task(m_library.loadCorpora(token, true));
    m_library.adding()->setAddGapResolveId(gap.id);
    m_library.adding()->setAddGapHintQuery(gap.query);
    m_library.adding()->setAddGapHintCorpus(gap.corpus);
    addDocumentsForGap(gap);
    QString label = gap.corpus.left(120).trimmed();
    if (label.isEmpty())
        label = gap.query.left(120).trimmed();
    m_library.adding()->setAddLabel(label);
    m_library.adding()->setAddSourcePath(QString());
    m_library.adding()->setAddSourcePaths({});
    m_library.adding()->setAddSourceURL(QString());
    m_library.adding()->setAddUseURL(false);
    const QString selected = m_library.selectedSlug().value_or(QString());
    const bool listed = m_library.selectedSlug() && std::any_of(m_library.corpora().cbegin(), m_library.corpora().cend(),
        [&selected](const KnowledgeCorpusRow& row) { return row.slug == selected; });
    QString target = QStringLiteral("__new_folder__");
    if (listed) {
        target = selected.trimmed();
        if (target.isEmpty())
            target = QStringLiteral("unfiled");
    }
    m_library.adding()->setAddTargetKey(target);
    m_library.adding()->setAddIngestProfile(QStringLiteral("auto"));
    m_library.adding()->setShowAddSheet(true);
}

QString KnowledgeLibraryGaps::familiarityLabel(const KnowledgeTopicConfidenceRow& row)
{
    // Confidences outside 0…1 (or not numbers) would read as "250% familiar".
    const double confidence = std::isfinite(row.confidence) ? std::clamp(row.confidence, 0.0, 1.0) : 0.0;
    const long long percent = std::llround(confidence * 100.0);
    return KnowledgeLibraryViewModel::tr("%1% familiar", "Topic confidence in Knowledge Library gaps sidebar").arg(percent);
}
