#pragma once

#include "results/DisplayWindowItem.h"
#include "results/ResultsWireRecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class PythonBackend;
struct ChatMessage;

// The Results workspace's session: the conversation it is bound to, the deliverables recorded
// per conversation, the catalog and what is unseen. This is the window's side of it; loading
// the catalog and revisions from the backend and rendering them belong to the Results area.
class ResultsSession : public QObject
{
    Q_OBJECT
public:
    // What recording a display item came to.
    struct IngestOutcome
    {
        bool refusedThread = false;
        bool duplicate = false;
        bool newCommittedRevision = false;
        bool newlyMarkedUnseen = false;
    };

    explicit ResultsSession(QObject* parent = nullptr);

    bool isResultsWorkspaceForeground = false;

    const QString& boundThreadID() const { return m_boundThreadID; }
    // Binds the session to a thread (also to none); a change drops what was shown for the old one.
    void bindThread(const QString& threadID, PythonBackend* backend);
    // Hands the chat's messages over; deliverables fenced in them are the Results area's to find.
    void ingestThreadMessages(const QList<ChatMessage>& messages, const QString& threadID, PythonBackend* backend,
                              const std::optional<QString>& conversationTitle);
    IngestOutcome ingestDisplayItem(const DisplayWindowItem& item, const QString& threadID, PythonBackend* backend,
                                    const std::optional<QString>& selectedThreadID);
    bool hasLatestCommittedRevision(const QString& threadID, const QString& projectID, int revision) const;
    // The newest item recorded for a thread.
    std::optional<DisplayWindowItem> latestItem(const QString& threadID) const;

    // Resets the catalog's first page; without a ready backend it says "Backend not ready.".
    void loadCatalog(PythonBackend* backend, bool userVisible);
    int catalogLoadCount() const { return m_catalogLoadCount; }
    const QString& catalogError() const { return m_catalogError; }
    const QList<ResultsProjectSummary>& catalogProjects() const { return m_catalogProjects; }

    void openProject(const QString& projectID, PythonBackend* backend, std::optional<int> revision);
    const std::optional<QString>& openedProjectID() const { return m_openedProjectID; }
    void focusThread(const QString& threadID, bool switchedWorkspace, const std::optional<QString>& projectID);
    const QString& focusedThreadID() const { return m_focusedThreadID; }
    void applyProjectRename(const QString& projectID, const QString& title, const QString& updatedAt,
                            PythonBackend* backend);

    bool hasUnseenResults() const { return !m_unseenProjectIDs.isEmpty(); }
    const QSet<QString>& unseenProjectIDs() const { return m_unseenProjectIDs; }

signals:
    void boundThreadChanged();
    void catalogChanged();
    void unseenChanged();
    void focusRequested();

private:
    void upsertCatalogProject(const DisplayWindowItem& item, const QString& threadID);

    QString m_boundThreadID;
    QHash<QString, DisplayWindowItem> m_latestItemByThread;
    QList<ResultsProjectSummary> m_catalogProjects;
    QSet<QString> m_unseenProjectIDs;
    QString m_catalogError;
    int m_catalogLoadCount = 0;
    std::optional<QString> m_openedProjectID;
    QString m_focusedThreadID;
};
