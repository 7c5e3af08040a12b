#pragma once

#include "activity/ProactiveInboxItem.h"
#include "platform/OwnedTask.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class ActivityViewModel;

// The notes workspace of the activity model: the whole list of notes, cards and connections,
// each project's own first page and the pages loaded on request, with their loading, error and
// paging state. The list itself is the model's `projectWorkspaceItems`; the state here announces
// its changes through the model's projectWorkspaceStateChanged. Only the newest workspace load
// publishes.
class ActivityProjectWorkspace
{
public:
    struct WorkspaceCapturesPage
    {
        QList<ProactiveInboxItem> items;
        bool hasMore = false;
        bool fetchFailed = false;
    };
    static constexpr int workspacePageSize = 500;
    static constexpr int workspaceSideListLimit = 200;
    static constexpr int maxDuplicateOnlyPages = 5;

    explicit ActivityProjectWorkspace(ActivityViewModel& model);

    // Loads the whole workspace, then each named project's own first page.
    QCoro::Task<> fetchPatternWorkspace(CancelToken token, QUrl baseURL, QString authToken, QStringList projectIDs);
    // The backend's store was replaced whole (a restore): the loads running read the store it
    // replaced, and the next answer is what the store holds now, also when it holds no note.
    void storeReplaced();
    bool hasMoreWorkspaceCaptures(const QString& projectID) const;
    QCoro::Task<> loadMoreWorkspaceCaptures(CancelToken token, QUrl baseURL, QString authToken, QString projectID);
    QCoro::Task<WorkspaceCapturesPage> fetchWorkspaceCaptures(CancelToken token, QUrl baseURL, QString authToken,
                                                             QString projectID, int offset);
    static QCoro::Task<QList<ProactiveInboxItem>> fetchWorkspaceActionCards(CancelToken token, QUrl baseURL,
                                                                            QString authToken);
    static QCoro::Task<QList<ProactiveInboxItem>> fetchWorkspaceConnections(CancelToken token, QUrl baseURL,
                                                                            QString authToken);
    static QString workspaceScopeKey(const QString& projectID);
    void recordWorkspaceScopePage(const QString& key, int offset, bool hasMore);
    // The model's optimistic captures not yet listed, newest first, ahead of `items`; the listed
    // ones stop being optimistic.
    QList<ProactiveInboxItem> mergePendingOptimisticCaptures(const QList<ProactiveInboxItem>& items);

    bool projectWorkspaceLoading() const { return m_projectWorkspaceLoading; }
    const std::optional<QString>& projectWorkspaceError() const { return m_projectWorkspaceError; }
    const std::optional<QString>& projectWorkspaceLoadMoreError() const { return m_projectWorkspaceLoadMoreError; }
    bool projectWorkspaceLoadingMore() const { return m_projectWorkspaceLoadingMore; }
    quint64 loadMoreScopeRevision() const { return m_loadMoreScopeRevision; }
    const QHash<QString, int>& loadMoreOffsetByScope() const { return m_loadMoreOffsetByScope; }

private:
    ActivityViewModel& m_model;
    bool m_projectWorkspaceLoading = false;
    std::optional<QString> m_projectWorkspaceError;
    QHash<QString, int> m_loadMoreOffsetByScope;
    QHash<QString, bool> m_loadMoreHasMoreByScope;
    quint64 m_loadMoreScopeRevision = 0;
    std::optional<QString> m_projectWorkspaceLoadMoreError;
    bool m_projectWorkspaceLoadingMore = false;
    quint64 m_patternWorkspaceLoadGeneration = 0;
    bool m_storeReplaced = false;
};
