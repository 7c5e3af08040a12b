#pragma once

#include "platform/OwnedTask.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <list>
#include <optional>

class ActivityViewModel;
class AppState;
class ChatViewModel;
class QWidget;

// The task board as the main window drives it: the board's highlight follows the main chat's
// coordinator and council run of the selected tab, the board's lifecycle batches reach the
// chat, and the state hub's "open the board for this conversation" action.
class KanbanHighlightSync : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        QPointer<AppState> appState;
        QPointer<ChatViewModel> chat;
        QPointer<ActivityViewModel> activity;
        // The window whose environment holds the board's model.
        QWidget* window = nullptr;
        std::function<QString()> currentTabThreadID;
    };

    explicit KanbanHighlightSync(Context context, QObject* parent = nullptr);

    // Binds the board and the activity model to the chat and the state hub's action to this.
    void installHooks();
    // Brings the highlight up to date when what it depends on changed.
    void follow();
    // A closed board keeps no highlight.
    void handleBoardPresentedChange();
    void openBoardForConversation(const QString& threadID, const std::optional<QString>& batchID);
    // What the highlight depends on: the tab's and the chat's thread, the chat's run and the board.
    QString highlightKey() const;

private:
    void syncHighlight();

    const Context m_context;
    QString m_lastKey;
    std::list<OwnedTask> m_openTasks; // each opening runs to its end
};
