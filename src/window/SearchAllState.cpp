#include "window/SearchAllState.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendURL.h"
#include "platform/JsonMembers.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QVariant>

#include <QtEndian>

#include <atomic>
#include <cmath>
#include <utility>

namespace SearchAllNames {

QString rawValue(SearchAllScope scope)
{
    return scope == SearchAllScope::memory ? QStringLiteral("memory") : QStringLiteral("conversations");
}

QString rawValue(SearchRoleFilter role)
{
    switch (role) {
    case SearchRoleFilter::all: return QStringLiteral("all");
    case SearchRoleFilter::user: return QStringLiteral("user");
    case SearchRoleFilter::assistant: return QStringLiteral("assistant");
    }
    return QStringLiteral("all");
}

std::optional<SearchAllScope> scopeFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("conversations"))
        return SearchAllScope::conversations;
    if (raw == QLatin1String("memory"))
        return SearchAllScope::memory;
    return std::nullopt;
}

std::optional<SearchRoleFilter> roleFilterFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("all"))
        return SearchRoleFilter::all;
    if (raw == QLatin1String("user"))
        return SearchRoleFilter::user;
    if (raw == QLatin1String("assistant"))
        return SearchRoleFilter::assistant;
    return std::nullopt;
}

} // namespace SearchAllNames

SearchAllState::SearchAllState(BackendEndpoint* backend, Navigate onNavigate, QObject* parent, UserDefaults* defaults,
                               QNetworkAccessManager* session)
    : QObject(parent)
    , m_backend(backend)
    , m_onNavigate(std::move(onNavigate))
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
    , m_session(session ? session : sharedLoopbackSession())
{
    m_recentSearches = loadRecentSearches(*m_defaults);
    m_savedSearches = loadSavedSearches(*m_defaults);
}

SearchAllState::~SearchAllState() = default;

void SearchAllState::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    emit changed();
}

void SearchAllState::setScope(SearchAllScope scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    emit changed();
}

void SearchAllState::setRoleFilter(SearchRoleFilter role)
{
    if (m_roleFilter == role)
        return;
    m_roleFilter = role;
    emit changed();
}

void SearchAllState::setShowSaveSheet(bool show)
{
    if (m_showSaveSheet == show)
        return;
    m_showSaveSheet = show;
    emit changed();
}

void SearchAllState::setNewSavedName(const QString& name)
{
    if (m_newSavedName == name)
        return;
    m_newSavedName = name;
    emit changed();
}

void SearchAllState::performSearch(bool addToRecents)
{
    const QString trimmed = m_query.trimmed();
    if (trimmed.isEmpty())
        return;
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!connection)
        return;
    m_searchTask.cancel();
    const quint64 generation = ++m_searchGeneration;
    m_isSearching = true;
    if (addToRecents)
        addRecentSearch(trimmed);
    emit changed();
    const SearchAllScope scope = m_scope;
    const BackendConnection start = *connection;
    m_searchTask.start([this, start, scope, trimmed, generation](CancelToken token) -> QCoro::Task<> {
        return runSearch(token, start, scope, trimmed, generation);
    });
}

QCoro::Task<> SearchAllState::runSearch(CancelToken token, BackendConnection connection, SearchAllScope scope,
                                        QString query, quint64 generation)
{
    QString path = QStringLiteral("conversations/search");
    if (scope == SearchAllScope::memory)
        path = QStringLiteral("memory/search");
    const std::optional<QUrl> base = backendURL(path, std::optional<QUrl>(connection.baseURL));
    if (!base) {
        finishSearch(generation);
        co_return;
    }
    const QueryItems items{{QStringLiteral("q"), query}};
    const QUrl url = withQueryItems(*base, items);
    BackendRequest request = makeBackendRequest(connection, url);
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, m_session, std::move(request));
    const BackendReply reply = co_await token.task(std::move(sending));

    // A reply of an older search, or one that is not a success, changes nothing.
    std::optional<QJsonValue> body;
    if (reply.isSuccess())
        body = reply.json();
    if (generation == m_searchGeneration && body) {
        if (scope == SearchAllScope::memory) {
            if (body->isObject()) {
                m_memoryResultsText = stringMember(body->toObject(), QStringLiteral("text"));
                m_results.clear();
            }
        } else if (body->isArray()) {
            const QJsonArray array = body->toArray();
            bool allObjects = true;
            for (const QJsonValue& element : array) {
                if (!element.isObject()) {
                    allObjects = false;
                    break;
                }
            }
            if (allObjects) {
                QList<SearchResult> parsed;
                parsed.reserve(array.size());
                for (const QJsonValue& element : array)
                    parsed.append(parseSearchResult(element.toObject()));
                m_results = std::move(parsed);
                m_searchedQuery = query;
            }
        }
    }
    finishSearch(generation);
}

void SearchAllState::finishSearch(quint64 generation)
{
    if (generation == m_searchGeneration)
        m_isSearching = false;
    emit changed();
}

namespace {

// A fresh id per parsed hit, unique in this process: one random base and a count. Drawing a
// random id for each of a large reply's hits took longer than decoding the reply.
QUuid freshHitID()
{
    static const QUuid base = QUuid::createUuid();
    static std::atomic<quint64> issued{0};
    uchar count[8];
    qToBigEndian(++issued, count);
    return QUuid(base.data1, base.data2, base.data3, count[0], count[1], count[2], count[3], count[4], count[5], count[6],
                 count[7]);
}

} // namespace

SearchResult SearchAllState::parseSearchResult(const QJsonObject& object)
{
    SearchResult result;
    result.id = freshHitID();
    result.threadID = stringMember(object, QStringLiteral("thread_id"));
    result.title = stringMember(object, QStringLiteral("title"), QStringLiteral("Untitled"));
    const QJsonValue index = object.value(QStringLiteral("message_index"));
    if (index.isDouble()) {
        const double number = index.toDouble();
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) <= 2147483647.0)
            result.messageIndex = static_cast<int>(number);
    }
    result.role = stringMember(object, QStringLiteral("role"));
    result.snippet = stringMember(object, QStringLiteral("snippet"));
    result.parentThreadID = optionalStringMember(object, QStringLiteral("parent_thread_id"));
    return result;
}

QList<SearchResult> SearchAllState::filteredResults() const
{
    if (m_roleFilter == SearchRoleFilter::all)
        return m_results;
    const QString wanted = SearchAllNames::rawValue(m_roleFilter);
    QList<SearchResult> out;
    for (const SearchResult& result : m_results) {
        if (result.role.toLower() == wanted)
            out.append(result);
    }
    return out;
}

QList<MemorySearchLine> SearchAllState::memoryLines() const
{
    return splitMemoryLines(m_memoryResultsText);
}

QList<MemorySearchLine> SearchAllState::splitMemoryLines(const QString& text)
{
    QList<MemorySearchLine> lines;
    if (text.isEmpty())
        return lines;
    const QStringList pieces = text.split(QLatin1Char('\n'));
    for (int i = 0; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        if (piece.endsWith(QLatin1Char('\r')))
            piece.chop(1);
        bool blank = true;
        for (QChar c : piece) {
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
                blank = false;
                break;
            }
        }
        if (!blank)
            lines.append(MemorySearchLine{i, piece});
    }
    return lines;
}

void SearchAllState::addRecentSearch(const QString& query)
{
    QStringList recents = m_recentSearches;
    recents.removeIf([&query](const QString& entry) { return entry.compare(query, Qt::CaseInsensitive) == 0; });
    recents.prepend(query);
    while (recents.size() > maxRecentSearches)
        recents.removeLast();
    m_recentSearches = recents;
    m_defaults->setValue(recentKey, recents);
}

QStringList SearchAllState::loadRecentSearches(const UserDefaults& defaults)
{
    const QVariant value = defaults.value(recentKey);
    if (value.typeId() != QMetaType::QStringList)
        return {};
    QStringList recents = value.toStringList();
    while (recents.size() > maxRecentSearches)
        recents.removeLast();
    return recents;
}

void SearchAllState::clearRecentSearches()
{
    m_recentSearches.clear();
    m_defaults->remove(recentKey);
    emit changed();
}

void SearchAllState::applyRecentSearch(const QString& query)
{
    setQuery(query);
    performSearch(false);
}

QList<SavedSearch> SearchAllState::decodeSavedSearches(const QByteArray& data)
{
    QList<SavedSearch> saved;
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isArray())
        return saved;
    for (const QJsonValue& element : document.array()) {
        const QJsonObject object = element.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue query = object.value(QStringLiteral("query"));
        const QJsonValue role = object.value(QStringLiteral("role"));
        if (!element.isObject() || !id.isString() || !name.isString() || !query.isString() || !role.isString())
            continue;
        const QString idText = id.toString();
        const QUuid uuid = QUuid::fromString(idText);
        if (idText.size() != 36 || uuid.isNull())
            continue;
        saved.append(SavedSearch{uuid, name.toString(), query.toString(), role.toString()});
    }
    return saved;
}

QByteArray SearchAllState::encodeSavedSearches(const QList<SavedSearch>& saved)
{
    QJsonArray array;
    for (const SavedSearch& entry : saved) {
        QJsonObject object;
        object.insert(QStringLiteral("id"), entry.id.toString(QUuid::WithoutBraces).toUpper());
        object.insert(QStringLiteral("name"), entry.name);
        object.insert(QStringLiteral("query"), entry.query);
        object.insert(QStringLiteral("role"), entry.role);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<SavedSearch> SearchAllState::loadSavedSearches(const UserDefaults& defaults)
{
    const QVariant value = defaults.value(savedKey);
    if (value.typeId() != QMetaType::QByteArray)
        return {};
    QList<SavedSearch> saved = decodeSavedSearches(value.toByteArray());
    while (saved.size() > maxSavedSearches)
        saved.removeLast();
    return saved;
}

void SearchAllState::persistSavedSearches(const QList<SavedSearch>& saved, UserDefaults& defaults)
{
    defaults.setValue(savedKey, encodeSavedSearches(saved));
}

void SearchAllState::prepareSaveSheet()
{
    const QString trimmed = m_query.trimmed();
    if (trimmed.isEmpty())
        return;
    m_newSavedName = trimmed;
    m_showSaveSheet = true;
    emit changed();
}

void SearchAllState::saveCurrentSearch()
{
    const QString name = m_newSavedName.trimmed();
    const QString query = m_query.trimmed();
    if (name.isEmpty() || query.isEmpty())
        return;
    const SavedSearch entry{QUuid::createUuid(), name, query, SearchAllNames::rawValue(m_roleFilter)};
    QList<SavedSearch> saved = m_savedSearches;
    saved.removeIf([&name](const SavedSearch& s) { return s.name.compare(name, Qt::CaseInsensitive) == 0; });
    saved.prepend(entry);
    while (saved.size() > maxSavedSearches)
        saved.removeLast();
    m_savedSearches = saved;
    persistSavedSearches(saved, *m_defaults);
    m_showSaveSheet = false;
    m_newSavedName.clear();
    emit changed();
}

void SearchAllState::deleteSavedSearch(const QUuid& id)
{
    m_savedSearches.removeIf([&id](const SavedSearch& s) { return s.id == id; });
    persistSavedSearches(m_savedSearches, *m_defaults);
    emit changed();
}

void SearchAllState::applySavedSearch(const SavedSearch& saved)
{
    m_query = saved.query;
    if (saved.role == QLatin1String("user"))
        m_roleFilter = SearchRoleFilter::user;
    else if (saved.role == QLatin1String("assistant"))
        m_roleFilter = SearchRoleFilter::assistant;
    else
        m_roleFilter = SearchRoleFilter::all;
    emit changed();
    performSearch(false);
}

void SearchAllState::clearSearch()
{
    m_searchTask.cancel();
    ++m_searchGeneration;
    m_query.clear();
    m_searchedQuery.reset();
    m_memoryResultsText.clear();
    m_results.clear();
    m_isSearching = false;
    emit changed();
}

void SearchAllState::openResult(const SearchResult& result)
{
    if (m_onNavigate)
        m_onNavigate(result.threadID, result.messageIndex, result.parentThreadID);
    if (m_dismiss)
        m_dismiss();
}
