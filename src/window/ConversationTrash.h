#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "window/ContentViewActionHooks.h"
#include "window/ConversationService.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class BackendEndpoint;
class ConversationListModel;
class ConversationRequestQueue;
class ConversationSelection;

// The Trash of the conversation list: moving conversations there after a confirmation, and
// restoring, erasing and emptying. Each change shows at once and is taken back when the backend
// refuses it, with a warning; the requests of one conversation reach the backend in the order
// they were asked.
class AccessibleAnnouncement;

class ConversationTrash : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        ConversationListModel* list = nullptr;
        ConversationSelection* selection = nullptr;
        BackendEndpointRef endpoint;
        ContentViewActionHooks hooks;
        // Starts a tracked list load.
        std::function<void()> reloadList;
        // Conversations erased for good: an open one must close.
        std::function<void(const QSet<QString>& erased)> closeErased;
        // The Trash is about to be emptied of these, its request not yet sent.
        std::function<void(const QSet<QString>& erasing)> emptying;
    };

    explicit ConversationTrash(Context context, QObject* parent = nullptr);
    ~ConversationTrash() override;

    // Setting ids opens the confirmation; confirming moves them.
    const QSet<QString>& conversationsToDelete() const { return m_conversationsToDelete; }
    void setConversationsToDelete(const QSet<QString>& ids);
    QString confirmationTitle() const;
    QString confirmationMessage() const;
    void confirmMoveToTrash();
    void cancelMoveToTrash();

    QCoro::Task<> moveConversationsToTrash(QSet<QString> ids);
    // What a screen reader is told once conversations are moved.
    static QString movedText(const QList<Conversation>& moved);
    // The ids whose move failed, in finishing order; every request starts at once.
    QCoro::Task<QStringList> trashThreadsConcurrently(CancelToken token, QSet<QString> ids, BackendConnection connection);
    QCoro::Task<> restoreFromTrash(QString threadID);
    QCoro::Task<> eraseFromTrash(QString threadID);
    QCoro::Task<> emptyTrash();

    // While a move or an emptying runs, list reloads of the event stream wait.
    bool trashInFlight() const { return m_trashInFlight; }
    void setTrashInFlight(bool inFlight) { m_trashInFlight = inFlight; }
    bool emptyTrashInFlight() const { return m_emptyTrashInFlight; }
    void setEmptyTrashInFlight(bool inFlight) { m_emptyTrashInFlight = inFlight; }
    ConversationRequestQueue* requestQueue() const { return m_requestQueue; }

signals:
    void trashStateChanged();

private:
    void showConfirmation();
    void tellMoved(const QList<Conversation>& moved);

    Context m_context;
    const ConversationService m_service;
    QSet<QString> m_conversationsToDelete;
    bool m_trashInFlight = false;
    bool m_emptyTrashInFlight = false;
    ConversationRequestQueue* m_requestQueue = nullptr;
    AccessibleAnnouncement* m_movedHeard = nullptr;
    CancelToken m_token; // cancelled with this object
};
