#pragma once

#include "app/BackendEndpointRef.h"
#include "memory/MemoryAtlasSearch.h"
#include "platform/OwnedTask.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class BackendEndpoint;
class QNetworkAccessManager;

// The reply of "memory/layout"; nothing when "sharded" is missing or a listed key has the wrong type.
struct MemoryLayoutResponse
{
    std::optional<QString> schema;
    bool sharded = false;
    std::optional<QString> hubPath;
    QStringList shardSlugs;
    QStringList archiveSlugs;
    QStringList summarySlugs;
    std::optional<bool> insightsExists;
    QStringList meshSafeSlugs;
    std::optional<QString> defaultShard;

    bool operator==(const MemoryLayoutResponse&) const = default;
    static std::optional<MemoryLayoutResponse> decode(const QByteArray& body);
};

// One opened memory atlas: the layout, the selected memory file in the editor, and its autosave.
// Edits are never lost or written to another file: a load first writes the edits of the file on
// screen, a failed save keeps them (and its error) on screen, and a truncated or unreadable copy
// is read-only. GUI thread only.
class MemoryAtlasViewModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds autosaveDelay{600};

    explicit MemoryAtlasViewModel(QObject* parent = nullptr);

    void setBackend(BackendEndpoint* backend);

    const std::optional<MemoryLayoutResponse>& layout() const { return m_layout; }
    const QString& selectedTag() const { return m_selectedTag; }
    const QString& editorText() const { return m_editorText; }
    const QString& editorContentTag() const { return m_editorContentTag; }
    bool isLoading() const { return m_isLoading; }
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    bool editorTruncated() const { return m_editorTruncated; }
    bool editorDirty() const { return m_editorDirty; }
    // The editor shows a copy that must not be written back (read-only kind, shortened or failed).
    bool isEditorReadOnly() const;
    QString layoutIdentity() const;
    int turnHighlightCount() const { return int(m_turnHighlightPaths.size()); }
    void setTurnHighlightPaths(const QSet<QString>& paths) { m_turnHighlightPaths = paths; }
    const QSet<QString>& turnHighlightPaths() const { return m_turnHighlightPaths; }
    const std::optional<QString>& turnHighlightThreadKey() const { return m_turnHighlightThreadKey; }
    // The paths the reply drew on, normalised, for the conversation `threadKey`.
    void setTurnHighlights(const QStringList& paths, const std::optional<QString>& threadKey);
    void clearTurnHighlights();

    const QString& searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    const QList<MemorySearchHit>& searchHits() const { return m_searchHits; }
    const QList<MemoryInsightConflict>& insightConflicts() const { return m_insightConflicts; }
    // The conflicts the user has not dismissed, read against the stored set each time.
    QList<MemoryInsightConflict> visibleInsightConflicts() const;
    void storeDismissedInsightIDs(const QSet<QString>& ids);
    void dismissInsightConflict(const MemoryInsightConflict& conflict);

    // The view's entry points: each runs in the model's own tasks.
    void start();
    void select(const QString& tag);
    // The user changed the editor's text.
    void setEditorText(const QString& text);
    // Searches the memory files for the current query in the model's own task.
    void runSearch();

    QCoro::Task<> loadLayout(CancelToken token);
    QCoro::Task<> ensureSelectionLoaded(CancelToken token);
    QCoro::Task<bool> loadSelection(CancelToken token);
    void editorTextDidChange();
    // Writes unsaved edits now; false when they could not be written.
    QCoro::Task<bool> flushPendingSave(CancelToken token);
    QCoro::Task<bool> saveSelection(CancelToken token, QString text, QString tag);
    QCoro::Task<> search(CancelToken token);
    QCoro::Task<> loadInsights(CancelToken token);

signals:
    void changed();
    // A layout load, selection load or save ended.
    void settled();

private:
    struct FetchResult
    {
        std::optional<QString> text;
        bool truncated = false;
        std::optional<int> status; // the HTTP status of a failed fetch, none for a transport error
        QString error;
    };
    QCoro::Task<FetchResult> fetchMemoryFile(CancelToken token, QString path);
    void showLoadedText(const QString& tag, const QString& text);

    BackendEndpointRef m_backend;
    QNetworkAccessManager* m_session;
    std::optional<MemoryLayoutResponse> m_layout;
    QString m_selectedTag = QStringLiteral("atlas:hub");
    QString m_editorText;
    QString m_editorContentTag;
    bool m_isLoading = false;
    bool m_isSaving = false;
    std::optional<QString> m_errorMessage;
    bool m_editorTruncated = false;
    bool m_editorLoadFailed = false;
    bool m_editorDirty = false;
    bool m_suppressEditorAutosave = false;
    bool m_isReloading = false;
    QSet<QString> m_turnHighlightPaths;
    std::optional<QString> m_turnHighlightThreadKey;
    QString m_searchQuery;
    QList<MemorySearchHit> m_searchHits;
    QList<MemoryInsightConflict> m_insightConflicts;
    OwnedTask m_searchTask;
    OwnedTask m_layoutTask;
    OwnedTask m_selectionTask;
    OwnedTask m_saveTask;
};
