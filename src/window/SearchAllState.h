#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class BackendEndpoint;
class QNetworkAccessManager;
class UserDefaults;

// Which backend search runs.
enum class SearchAllScope { conversations, memory };
// Client-side filter of conversation hits by author.
enum class SearchRoleFilter { all, user, assistant };

namespace SearchAllNames {
QString rawValue(SearchAllScope scope);
QString rawValue(SearchRoleFilter role);
// Exact, case-sensitive matches.
std::optional<SearchAllScope> scopeFromRawValue(const QString& raw);
std::optional<SearchRoleFilter> roleFilterFromRawValue(const QString& raw);
} // namespace SearchAllNames

// One conversation hit of "conversations/search".
struct SearchResult
{
    QUuid id;                                // fresh per parsed hit
    QString threadID;                        // "thread_id", else ""
    QString title = QStringLiteral("Untitled"); // "title" when a string (even empty)
    int messageIndex = 0;                    // "message_index" when an integral number
    QString role;                            // "role", else ""
    QString snippet;                         // "snippet", else ""
    std::optional<QString> parentThreadID;   // "parent_thread_id" when a string
};

// One non-blank line of a memory reply; `id` is its position among all lines.
struct MemorySearchLine
{
    int id = 0;
    QString text;

    bool operator==(const MemorySearchLine&) const = default;
};

// A named query with the role filter it was saved under ("all", "user" or "assistant").
struct SavedSearch
{
    QUuid id;
    QString name;
    QString query;
    QString role;

    bool operator==(const SavedSearch&) const = default;
};

// The global search's state below its window: query, results of both scopes, the search in
// flight, recent and saved searches. Lives on the GUI thread; the window renders it on
// `changed` and calls the operations from its controls.
class SearchAllState : public QObject
{
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString& threadID, int messageIndex,
                                        const std::optional<QString>& parentThreadID)>;

    static constexpr int maxRecentSearches = 8;
    static constexpr int maxSavedSearches = 20;
    static inline const QString recentKey = QStringLiteral("kavo_search_all_recent_v1");
    static inline const QString savedKey = QStringLiteral("kavo_search_all_saved_v1");

    // Recent and saved searches are read from `defaults` now. Requests go through `session`
    // (the shared loopback session when none is given).
    SearchAllState(BackendEndpoint* backend, Navigate onNavigate, QObject* parent = nullptr,
                   UserDefaults* defaults = nullptr, QNetworkAccessManager* session = nullptr);
    ~SearchAllState() override;

    // Closes the window; called by openResult after navigating.
    void setDismiss(std::function<void()> dismiss) { m_dismiss = std::move(dismiss); }

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    QList<SearchResult> results() const { return m_results; }
    bool isSearching() const { return m_isSearching; }
    // Whether a search of the conversations has answered for the text now in the field.
    bool hasSearchedQuery() const { return m_searchedQuery && *m_searchedQuery == m_query.trimmed(); }
    quint64 searchGeneration() const { return m_searchGeneration; }
    QStringList recentSearches() const { return m_recentSearches; }
    QList<SavedSearch> savedSearches() const { return m_savedSearches; }
    SearchAllScope scope() const { return m_scope; }
    void setScope(SearchAllScope scope);
    SearchRoleFilter roleFilter() const { return m_roleFilter; }
    void setRoleFilter(SearchRoleFilter role);
    QString memoryResultsText() const { return m_memoryResultsText; }
    bool showSaveSheet() const { return m_showSaveSheet; }
    void setShowSaveSheet(bool show);
    QString newSavedName() const { return m_newSavedName; }
    void setNewSavedName(const QString& name);

    // Return in the field and "Search" pass true; recent and saved searches false.
    void performSearch(bool addToRecents);
    void applyRecentSearch(const QString& query);
    void applySavedSearch(const SavedSearch& saved);
    void deleteSavedSearch(const QUuid& id);
    void clearRecentSearches();
    void clearSearch();
    void prepareSaveSheet();
    void saveCurrentSearch();
    void openResult(const SearchResult& result);

    QList<SearchResult> filteredResults() const;
    QList<MemorySearchLine> memoryLines() const;

    static SearchResult parseSearchResult(const QJsonObject& object);
    // Lines split at LF and at CRLF; blank ones (spaces and tabs only) left out.
    static QList<MemorySearchLine> splitMemoryLines(const QString& text);
    static QStringList loadRecentSearches(const UserDefaults& defaults);
    static QList<SavedSearch> loadSavedSearches(const UserDefaults& defaults);
    static void persistSavedSearches(const QList<SavedSearch>& saved, UserDefaults& defaults);
    // Entry by entry: an entry that is not a well-formed saved search is skipped, the rest kept.
    static QList<SavedSearch> decodeSavedSearches(const QByteArray& data);
    static QByteArray encodeSavedSearches(const QList<SavedSearch>& saved);

signals:
    void changed();

private:
    void addRecentSearch(const QString& query);
    QCoro::Task<> runSearch(CancelToken token, BackendConnection connection, SearchAllScope scope, QString query,
                            quint64 generation);
    void finishSearch(quint64 generation);

    BackendEndpointRef m_backend;
    Navigate m_onNavigate;
    std::function<void()> m_dismiss;
    UserDefaults* m_defaults;
    QPointer<QNetworkAccessManager> m_session;

    std::optional<QString> m_searchedQuery;
    QString m_query;
    QList<SearchResult> m_results;
    bool m_isSearching = false;
    quint64 m_searchGeneration = 0;
    QStringList m_recentSearches;
    QList<SavedSearch> m_savedSearches;
    SearchAllScope m_scope = SearchAllScope::conversations;
    SearchRoleFilter m_roleFilter = SearchRoleFilter::all;
    QString m_memoryResultsText;
    bool m_showSaveSheet = false;
    QString m_newSavedName;

    OwnedTask m_searchTask;
};
