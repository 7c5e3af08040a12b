#include "knowledge/KnowledgeLibraryViewModel.h"

#include "knowledge/KnowledgeRequestFailure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

QCoro::Task<> KnowledgeLibraryViewModel::loadKnowledgeGaps(CancelToken token)
{
    const KnowledgeFetchResult fetched =
        co_await token.task(getKnowledgeJSON(token, QStringLiteral("knowledge/gaps?limit=20&topic_limit=20")));
    if (!fetched.body) {
        setKnowledgeGaps({});
        setTopicConfidenceRows({});
        if (m_statusLine.text().trimmed().isEmpty())
            showStatusMessage(QStringLiteral("Could not load unanswered searches."));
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
        assignStatusLine([](KnowledgeStatusLine& line) { line.assign(QStringLiteral("Invalid gaps response from backend.")); });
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

QCoro::Task<bool> KnowledgeLibraryViewModel::resolveGap(CancelToken token, QString id)
{
    if (id.isEmpty())
        co_return false;
    QJsonObject body;
    body.insert(QStringLiteral("id"), id);
    const std::optional<QByteArray> reply = co_await token.task(
        postKnowledgeJSON(token, QStringLiteral("knowledge/gaps/resolve"), body, KnowledgeStatusProperty::statusMessage));
    if (!reply) {
        if (m_statusLine.text().isEmpty())
            assignStatusLine([](KnowledgeStatusLine& line) {
                line.assign(QStringLiteral("Could not reach backend to dismiss gap."));
            });
        co_return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*reply);
    if (document.isObject() && document.object().value(QStringLiteral("ok")) == QJsonValue(true))
        co_return true;
    const QString message = backendErrorMessage(*reply, 200);
    assignStatusLine([&message](KnowledgeStatusLine& line) { line.assign(message); });
    co_return false;
}

QCoro::Task<> KnowledgeLibraryViewModel::dismissGap(CancelToken token, KnowledgeGapRow gap)
{
    if (gap.id.isEmpty()) {
        assignStatusLine([](KnowledgeStatusLine& line) {
            line.assign(QStringLiteral("Cannot dismiss gap — missing stable id."));
        });
        co_return;
    }
    if (co_await token.task(resolveGap(token, gap.id))) {
        co_await token.task(loadKnowledgeGaps(token));
        co_return;
    }
    if (m_statusLine.text().isEmpty())
        assignStatusLine([](KnowledgeStatusLine& line) { line.assign(QStringLiteral("Could not dismiss unanswered search.")); });
}

void KnowledgeLibraryViewModel::searchGapQuery(const QString& query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return;
    setSearchQuery(trimmed);
    if (!m_searchScopeChosenExplicitly) {
        const bool folderSelected = !m_selectedSlug.value_or(QString()).trimmed().isEmpty();
        setSearchScope(folderSelected ? KnowledgeSearchScope::folder : KnowledgeSearchScope::library);
    }
    startOperation([this](CancelToken token) { return runSearch(token, true); });
}

void KnowledgeLibraryViewModel::addDocumentsForGap(const KnowledgeGapRow& gap)
{
    const QString corpus = gap.corpus.trimmed();
    if (!corpus.isEmpty()) {
        for (const KnowledgeCorpusRow& row : std::as_const(m_corpora)) {
            if (row.slug == corpus || QString::localeAwareCompare(row.label.toLower(), corpus.toLower()) == 0) {
                setSelectedSlug(row.slug);
                const QString message = QStringLiteral("Gap for “") + row.label
                    + QStringLiteral("” — add documents below or refresh the library.");
                assignStatusLine([&message](KnowledgeStatusLine& line) { line.assign(message); });
                return;
            }
        }
    }
    setSelectedSlug(std::nullopt);
    const QString message = QStringLiteral("Add documents to address: “") + gap.query + QStringLiteral("”");
    assignStatusLine([&message](KnowledgeStatusLine& line) { line.assign(message); });
}

bool KnowledgeLibraryViewModel::hasAddGapHint() const
{
    return !m_addGapHintQuery.trimmed().isEmpty();
}

QCoro::Task<> KnowledgeLibraryViewModel::openAddSheetForGap(CancelToken token, KnowledgeGapRow gap)
{
    if (m_corpora.isEmpty())
        co_await token.task(loadCorpora(token, true));
    setAddGapResolveId(gap.id);
    setAddGapHintQuery(gap.query);
    setAddGapHintCorpus(gap.corpus);
    addDocumentsForGap(gap);
    QString label = gap.corpus.left(120).trimmed();
    if (label.isEmpty())
        label = gap.query.left(120).trimmed();
    setAddLabel(label);
    setAddSourcePath(QString());
    setAddSourcePaths({});
    setAddSourceURL(QString());
    setAddUseURL(false);
    const QString selected = m_selectedSlug.value_or(QString());
    const bool listed = m_selectedSlug && std::any_of(m_corpora.cbegin(), m_corpora.cend(),
        [&selected](const KnowledgeCorpusRow& row) { return row.slug == selected; });
    QString target = QStringLiteral("__new_folder__");
    if (listed) {
        target = selected.trimmed();
        if (target.isEmpty())
            target = QStringLiteral("unfiled");
    }
    setAddTargetKey(target);
    setAddIngestProfile(QStringLiteral("auto"));
    setShowAddSheet(true);
}

QString KnowledgeLibraryViewModel::familiarityLabel(const KnowledgeTopicConfidenceRow& row)
{
    // Confidences outside 0…1 (or not numbers) would read as "250% familiar".
    const double confidence = std::isfinite(row.confidence) ? std::clamp(row.confidence, 0.0, 1.0) : 0.0;
    const long long percent = std::llround(confidence * 100.0);
    return tr("%1% familiar", "Topic confidence in Knowledge Library gaps sidebar").arg(percent);
}
