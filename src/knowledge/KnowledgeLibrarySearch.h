#pragma once

#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeTopicPublished.h"

// The knowledge library's search: the query, its scope, the scheduled request and its hits.
// Its published fields announce their changes through the library's searchChanged.
class KnowledgeLibrarySearch
{
public:
    explicit KnowledgeLibrarySearch(KnowledgeLibraryViewModel& library);
    ~KnowledgeLibrarySearch();

    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, searchQuery, setSearchQuery, searchChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(KnowledgeSearchScope, searchScope, setSearchScope, searchChanged,
                             KnowledgeSearchScope::library);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeUnifiedSearchHitRow>, searchHits, setSearchHits, searchChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, isSearching, setIsSearching, searchChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, searchErrorMessage, setSearchErrorMessage, searchChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, unifiedSearchPanelPinned, setUnifiedSearchPanelPinned, searchChanged, false);

public:
    bool searchScopeChosenExplicitly() const { return m_searchScopeChosenExplicitly; }
    // The scope picker's choice; the scope then stays until the query is emptied or it stops
    // being usable.
    void chooseSearchScope(KnowledgeSearchScope scope);
    // Edits the query and schedules its search (one request per 350 ms pause of typing).
    void editSearchQuery(const QString& query);
    void scheduleSearch();
    void normalizeSearchScope();
    QCoro::Task<> runSearch(CancelToken token, bool pinPanel);
    QList<KnowledgeCorpusRow> searchScopeRows() const;
    static constexpr std::chrono::milliseconds kSearchDebounce{350};
    // The search field's scope picker: marks the choice explicit, drops the pending search and
    // searches again at once when there is a query.
    void setSearchScopeFromPicker(KnowledgeSearchScope scope);
    // A hit of the inspector's related list or of a search list, behind the unsaved-edit question.
    void requestSearchHit(const KnowledgeSearchHitRow& hit);
    void cancelSearch() { m_searchTask.cancel(); }

private:
    bool m_searchScopeChosenExplicitly = false;
    quint64 m_searchRequestID = 0;


    KnowledgeLibraryViewModel& m_library;
    // Tasks last, so they are cancelled before the state they write goes away.
    OwnedTask m_searchTask;
};
