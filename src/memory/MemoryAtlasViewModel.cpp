#include "memory/MemoryAtlasViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "memory/MemoryAtlasItem.h"
#include "platform/JsonMembers.h"
#include "platform/Log.h"
#include "text/StrictUtf8.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

KAVO_LOGGING_CATEGORY(lcMemoryAtlas, "MemoryAtlas")

namespace {

// A listed key: missing or null gives the default; any other type fails the whole reply.
bool memoryLayoutTexts(const QJsonObject& object, const char* key, QStringList& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray())
        return false;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return false;
        out.append(element.toString());
    }
    return true;
}

bool memoryLayoutText(const QJsonObject& object, const char* key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

QString memoryAtlasUTF8(const QByteArray& body)
{
    return decodeStrictUtf8(body).value_or(QString());
}

} // namespace

std::optional<MemoryLayoutResponse> MemoryLayoutResponse::decode(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object || !object->value(QStringLiteral("sharded")).isBool())
        return std::nullopt;
    MemoryLayoutResponse layout;
    layout.sharded = object->value(QStringLiteral("sharded")).toBool();
    const QJsonValue insights = object->value(QStringLiteral("insights_exists"));
    if (insights.isBool())
        layout.insightsExists = insights.toBool();
    else if (!insights.isUndefined() && !insights.isNull())
        return std::nullopt;
    if (!memoryLayoutText(*object, "schema", layout.schema) || !memoryLayoutText(*object, "hub_path", layout.hubPath)
        || !memoryLayoutText(*object, "default_shard", layout.defaultShard)
        || !memoryLayoutTexts(*object, "shard_slugs", layout.shardSlugs)
        || !memoryLayoutTexts(*object, "archive_slugs", layout.archiveSlugs)
        || !memoryLayoutTexts(*object, "summary_slugs", layout.summarySlugs)
        || !memoryLayoutTexts(*object, "mesh_safe_slugs", layout.meshSafeSlugs))
        return std::nullopt;
    return layout;
}

MemoryAtlasViewModel::MemoryAtlasViewModel(QObject* parent)
    : QObject(parent)
    , m_session(sharedLoopbackSession())
{
}

bool MemoryAtlasViewModel::isEditorReadOnly() const
{
    const std::optional<MemoryAtlasItem> item = memoryAtlasItemForTag(m_editorContentTag);
    return !item || !item->isEditable() || m_editorTruncated || m_editorLoadFailed;
}

QString MemoryAtlasViewModel::layoutIdentity() const
{
    if (!m_layout)
        return m_isLoading ? QStringLiteral("loading") : QStringLiteral("failed");
    return QStringLiteral("layout-%1-%2-%3-%4-%5-%6")
        .arg(m_layout->sharded ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(m_layout->shardSlugs.size())
        .arg(m_layout->archiveSlugs.size())
        .arg(m_layout->summarySlugs.size())
        .arg(m_layout->meshSafeSlugs.size())
        .arg(m_turnHighlightPaths.size());
}

void MemoryAtlasViewModel::start()
{
    m_layoutTask.start([this](CancelToken token) { return loadLayout(token); });
}

void MemoryAtlasViewModel::select(const QString& tag)
{
    const QString trimmed = tag.trimmed();
    if (trimmed.isEmpty() || trimmed == m_selectedTag)
        return;
    m_selectedTag = trimmed;
    emit changed();
    // While the layout is loading, its own pass loads the selection once it is done.
    if (m_isReloading)
        return;
    m_selectionTask.start([this](CancelToken token) -> QCoro::Task<> {
        co_await token.task(ensureSelectionLoaded(token));
        emit settled();
    });
}

void MemoryAtlasViewModel::setEditorText(const QString& text)
{
    if (text == m_editorText)
        return;
    m_editorText = text;
    editorTextDidChange();
    emit changed();
}

QCoro::Task<> MemoryAtlasViewModel::loadLayout(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!connection || endpointAuthToken(m_backend).isEmpty()) {
        m_errorMessage = QStringLiteral("Backend not ready");
        emit changed();
        emit settled();
        co_return;
    }
    m_isReloading = true;
    m_isLoading = true;
    m_errorMessage.reset();
    emit changed();
    const BackendRequest request =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("memory/layout")));
    const BackendReply reply = co_await token.task(sendBackendRequest(token, m_session, request));
    std::optional<MemoryLayoutResponse> decoded;
    QString failure;
    if (!reply.status)
        failure = reply.error.value_or(QStringLiteral("The backend did not answer."));
    else if (!reply.isSuccess())
        failure = QStringLiteral("The backend answered with HTTP %1.").arg(*reply.status);
    else if (!(decoded = MemoryLayoutResponse::decode(reply.data.value_or(QByteArray()))))
        failure = QStringLiteral("The memory layout could not be read.");
    if (!decoded) {
        qCCritical(lcMemoryAtlas).noquote() << "layout load failed:" << failure;
        m_errorMessage = failure;
        m_isLoading = false;
        m_isReloading = false;
        emit changed();
        emit settled();
        co_return;
    }
    m_layout = decoded;
    if (m_selectedTag.isEmpty()) {
        if (m_layout->sharded && !m_layout->shardSlugs.isEmpty())
            m_selectedTag = QStringLiteral("shard:") + m_layout->shardSlugs.first();
        else
            m_selectedTag = QStringLiteral("atlas:hub");
    }
    // Reload the selected file (unless it holds unsaved edits, which the load writes first).
    m_editorContentTag.clear();
    co_await token.task(ensureSelectionLoaded(token));
    co_await token.task(loadInsights(token));
    m_isLoading = false;
    m_isReloading = false;
    // A row chosen while the layout was loading is loaded now.
    co_await token.task(ensureSelectionLoaded(token));
    emit changed();
    emit settled();
}

QCoro::Task<> MemoryAtlasViewModel::ensureSelectionLoaded(CancelToken token)
{
    // Each attempt that is not overtaken by a new selection settles the loop, also a failed one.
    while (m_selectedTag != m_editorContentTag) {
        const QString tag = m_selectedTag;
        const bool completed = co_await token.task(loadSelection(token));
        if (!completed && m_selectedTag == tag)
            co_return;
    }
}

void MemoryAtlasViewModel::showLoadedText(const QString& tag, const QString& text)
{
    m_suppressEditorAutosave = true;
    m_editorText = text;
    m_editorContentTag = tag;
    m_editorDirty = false;
    m_suppressEditorAutosave = false;
}

QCoro::Task<bool> MemoryAtlasViewModel::loadSelection(CancelToken token)
{
    const QString tag = m_selectedTag;
    if (!connectionNow(m_backend)) {
        // The editor keeps the file it shows, labelled as that file.
        m_errorMessage = QStringLiteral("Backend not ready");
        emit changed();
        co_return false;
    }
    const bool flushed = co_await token.task(flushPendingSave(token));
    if (!flushed) {
        // Unsaved edits stay on screen with their file and the save's error; the selection goes back.
        m_selectedTag = m_editorContentTag;
        emit changed();
        co_return false;
    }
    m_isLoading = true;
    m_errorMessage.reset();
    m_editorTruncated = false;
    emit changed();
    const std::optional<MemoryAtlasItem> item = memoryAtlasItemForTag(tag);
    if (!item) {
        m_isLoading = false;
        if (m_selectedTag != tag)
            co_return false;
        m_editorLoadFailed = false;
        showLoadedText(tag, QString());
        emit changed();
        co_return true;
    }
    const FetchResult fetched = co_await token.task(fetchMemoryFile(token, item->readPath()));
    m_isLoading = false;
    if (m_selectedTag != tag) {
        emit changed();
        co_return false;
    }
    if (fetched.text) {
        m_editorTruncated = fetched.truncated;
        m_editorLoadFailed = false;
        showLoadedText(tag, *fetched.text);
        emit changed();
        co_return true;
    }
    m_editorTruncated = false;
    if (fetched.status == 404) {
        m_errorMessage = QCoreApplication::translate("MemoryAtlas", "File no longer in workspace.", "Memory Atlas missing file");
        m_editorLoadFailed = false;
    } else {
        // Not a missing file: the editor shows nothing it could write back over the real one.
        if (fetched.status)
            m_errorMessage = QStringLiteral("The backend answered with HTTP %1.").arg(*fetched.status);
        else
            m_errorMessage = fetched.error;
        m_editorLoadFailed = true;
    }
    showLoadedText(tag, QString());
    emit changed();
    co_return false;
}

QCoro::Task<MemoryAtlasViewModel::FetchResult> MemoryAtlasViewModel::fetchMemoryFile(CancelToken token, QString path)
{
    FetchResult result;
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!connection) {
        result.error = QStringLiteral("Backend not ready");
        co_return result;
    }
    const BackendRequest request = makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, path));
    QPointer<QNetworkAccessManager> session = m_session;
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    if (!reply.status) {
        result.error = reply.error.value_or(QStringLiteral("The backend did not answer."));
        co_return result;
    }
    if (!reply.isSuccess()) {
        result.status = reply.status;
        co_return result;
    }
    // The header reader lives with the reply; the body alone says nothing about truncation.
    result.truncated = reply.truncatedHeader.value_or(QByteArray()).trimmed().compare("true", Qt::CaseInsensitive) == 0;
    result.text = memoryAtlasUTF8(reply.data.value_or(QByteArray()));
    co_return result;
}

void MemoryAtlasViewModel::editorTextDidChange()
{
    if (m_suppressEditorAutosave || isEditorReadOnly())
        return;
    m_editorDirty = true;
    m_saveTask.start([this](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(autosaveDelay);
        co_await token.task(flushPendingSave(token));
        emit settled();
    });
}

QCoro::Task<bool> MemoryAtlasViewModel::flushPendingSave(CancelToken token)
{
    if (!m_editorDirty || isEditorReadOnly())
        co_return true;
    const QString text = m_editorText;
    const QString tag = m_editorContentTag;
    const bool saved = co_await token.task(saveSelection(token, text, tag));
    // Clean only when nothing changed while the save was out.
    if (saved && m_editorContentTag == tag && m_editorText == text)
        m_editorDirty = false;
    emit changed();
    co_return saved;
}

QCoro::Task<bool> MemoryAtlasViewModel::saveSelection(CancelToken token, QString text, QString tag)
{
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!connection)
        co_return false;
    const std::optional<MemoryAtlasItem> item = memoryAtlasItemForTag(tag);
    std::optional<QString> path;
    if (item)
        path = item->writePath();
    if (!path)
        co_return false;
    m_isSaving = true;
    emit changed();
    BackendRequest request = makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, *path), "PUT");
    request.jsonBody = QJsonDocument(QJsonObject{{QStringLiteral("content"), text}}).toJson(QJsonDocument::Compact);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, m_session, request));
    m_isSaving = false;
    if (reply.isSuccess()) {
        emit changed();
        co_return true;
    }
    if (reply.status)
        m_errorMessage = QStringLiteral("The file could not be written (HTTP %1).").arg(*reply.status);
    else
        m_errorMessage = reply.error.value_or(QStringLiteral("The file could not be written."));
    m_editorDirty = true;
    emit changed();
    co_return false;
}

void MemoryAtlasViewModel::setTurnHighlights(const QStringList& paths, const std::optional<QString>& threadKey)
{
    m_turnHighlightPaths = normalizedMemoryHighlightPaths(paths);
    m_turnHighlightThreadKey = threadKey;
    emit changed();
}

void MemoryAtlasViewModel::clearTurnHighlights()
{
    m_turnHighlightPaths.clear();
    m_turnHighlightThreadKey.reset();
    emit changed();
}

void MemoryAtlasViewModel::setSearchQuery(const QString& query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    emit changed();
}

QList<MemoryInsightConflict> MemoryAtlasViewModel::visibleInsightConflicts() const
{
    const QSet<QString> dismissed = dismissedMemoryInsightIDs();
    QList<MemoryInsightConflict> visible;
    for (const MemoryInsightConflict& conflict : m_insightConflicts)
        if (!dismissed.contains(conflict.id))
            visible.append(conflict);
    return visible;
}

void MemoryAtlasViewModel::storeDismissedInsightIDs(const QSet<QString>& ids)
{
    writeDismissedMemoryInsightIDs(ids);
    emit changed();
}

void MemoryAtlasViewModel::dismissInsightConflict(const MemoryInsightConflict& conflict)
{
    QSet<QString> ids = dismissedMemoryInsightIDs();
    ids.insert(conflict.id);
    storeDismissedInsightIDs(ids);
}

void MemoryAtlasViewModel::runSearch()
{
    m_searchTask.start([this](CancelToken token) -> QCoro::Task<> {
        co_await token.task(search(token));
        emit settled();
    });
}

QCoro::Task<> MemoryAtlasViewModel::search(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    const QString query = m_searchQuery.trimmed();
    if (!connection || query.isEmpty())
        co_return;
    m_isLoading = true;
    emit changed();
    const QueryItems items{{QStringLiteral("q"), query}};
    const QUrl url = withQueryItems(appendingPathSegments(connection->baseURL, QStringLiteral("memory/search")), items);
    BackendRequest request = makeBackendRequest(*connection, url);
    request.timeout = std::chrono::seconds(60);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, m_session, request));
    std::optional<MemorySearchResponse> decoded;
    if (reply.isSuccess())
        decoded = MemorySearchResponse::decode(reply.data.value_or(QByteArray()));
    if (decoded) {
        m_searchHits = parseMemorySearchHits(decoded->text.value_or(QString()), 12);
    } else {
        m_searchHits.clear();
        if (!reply.status)
            m_errorMessage = reply.error.value_or(QStringLiteral("The backend did not answer."));
        else if (!reply.isSuccess())
            m_errorMessage = QStringLiteral("The backend answered with HTTP %1.").arg(*reply.status);
        else
            m_errorMessage = QStringLiteral("The search reply could not be read.");
    }
    m_isLoading = false;
    emit changed();
}

QCoro::Task<> MemoryAtlasViewModel::loadInsights(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!m_layout || m_layout->insightsExists != true || !connection || endpointAuthToken(m_backend).isEmpty()) {
        m_insightConflicts.clear();
        emit changed();
        co_return;
    }
    BackendRequest request =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("memory/insights")));
    request.timeout = std::chrono::seconds(30);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, m_session, request));
    if (reply.isSuccess())
        m_insightConflicts = parseMemoryInsightConflicts(memoryAtlasUTF8(reply.data.value_or(QByteArray())), 8);
    else
        m_insightConflicts.clear();
    emit changed();
}

void MemoryAtlasViewModel::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
}
