#pragma once

#include "app/BackendEndpointRef.h"
#include "app/Conversation.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <Qt>

#include <functional>
#include <optional>

class AppState;
class BackendEndpoint;
class BackgroundThreadListener;
class ConversationListModel;
class SidebarListState;

// The open conversation and the sidebar's selection around it (the selected rows, folder and the
// anchor of a Shift range). Opening a conversation tells the state hub, remembers it for the next
// launch, publishes its hand-off and moves the background listener off it; its tabs are the
// `opened` hook's.
class ConversationSelection : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* lastSelectedThreadKey = "kavo_last_selected_thread_v1";

    struct Context
    {
        const ConversationListModel* list = nullptr;
        SidebarListState* sidebar = nullptr;
        QPointer<AppState> appState; // its selectedThreadID follows the open conversation
        BackgroundThreadListener* backgroundListener = nullptr;
        BackendEndpointRef endpoint; // a ready one follows the conversation left behind
        // A conversation was opened (it was not the one open before).
        std::function<void(const Conversation&)> opened;
    };

    explicit ConversationSelection(Context context, QObject* parent = nullptr);

    // Stores the thread id for the next launch, or removes the key for none.
    static void rememberThread(const QString& threadID);
    // The requested id (trimmed, blank counts as none) if listed, else the remembered one if
    // listed, else the first conversation.
    static std::optional<Conversation> initialSelection(const QList<Conversation>& conversations,
                                                        const std::optional<QString>& requestedThreadID);

    const std::optional<Conversation>& selectedConversation() const { return m_selected; }
    QSet<QString> selectedConversationIDs() const;

    void setSelectedConversation(const std::optional<Conversation>& conversation);
    void setSelectedConversationIDs(const QSet<QString>& ids);
    // Both: the conversation open and its row the only one selected.
    void select(const Conversation& conversation);
    // The same, without the opening steps: for a conversation whose tabs are already shown.
    void selectQuietly(const Conversation& conversation);
    // The open conversation follows its record in a new list (a rename, a refiling).
    void followRecords(const QList<Conversation>& conversations);
    // A rename of the open conversation.
    void retitle(const QString& threadID, const QString& title);

    // The sidebar's selection changed: ids no longer listed leave it, and a selection without
    // the open conversation opens its first listed one.
    void reconcile(const QSet<QString>& selection);
    // Keeps the selection to listed conversations and folders (picking one when nothing is left).
    void sanitize();
    // A click on a conversation row, with its keyboard modifiers; and one on a Trash row.
    void handleConversationClick(const Conversation& conversation, Qt::KeyboardModifiers modifiers);
    void handleTrashRowClick(const Conversation& conversation);

signals:
    void selectionChanged();

private:
    void handleSelectedConversationChange();

    Context m_context;
    std::optional<Conversation> m_selected;
    std::optional<QString> m_anchorThreadID; // where Shift-click ranges start
};
