#pragma once

#include "chat/engine/ChatViewModel.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class AgentActivityRow;
class AppCommands;
class BackgroundWorkRow;
class QHBoxLayout;
class QPushButton;
class SymbolPulseView;

// The row under the transcript that tells what the agent does for this conversation: the
// working line while a reply runs, "Checking…" while fact-check advisors still run after it, or
// the newest background job (a click opens the board). With nothing to show it stays blank so
// the bottom spacing holds. The message list gives it its fixed height.
class ChatActivityRow : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { Working, Checking, BackgroundJob, Blank };

    ChatActivityRow(ChatViewModel* viewModel, QWidget* parent = nullptr);

    // The chat view's conversation id and the app-wide state whose callback opens the board.
    void setThreadID(const QString& threadID);
    void setCommands(AppCommands* commands);
    // Follows "kavo_motion_subagent_indicators" unless set.
    void setSubagentIndicatorEnabled(bool enabled);
    bool subagentIndicatorEnabled() const { return m_indicatorEnabled; }
    // Ids of the running subagents of this conversation's thread, and of its fact-check advisors.
    void setThreadSubagentIDs(const QStringList& ids);
    void setFactCheckAdvisorIDs(const QStringList& ids);

    static Mode modeFor(bool replyRunning, bool hasAdvisors, bool hasBackgroundWork);
    // The newest item first; `extraCount` of the shown row is the rest.
    static QList<ChatViewModel::BackgroundWorkItem> newestFirst(QList<ChatViewModel::BackgroundWorkItem> items);

    Mode mode() const { return m_mode; }
    AgentActivityRow* activityRow() const { return m_activity; }
    SymbolPulseView* indicator() const { return m_indicator; }
    QPushButton* jobButton() const { return m_jobButton; }
    BackgroundWorkRow* jobRow() const { return m_jobRow; }

    // Calls the app's board callback with the trimmed conversation id; an empty id does nothing.
    void openBoardForConversation();

    void refresh();

private:
    void clear();

    QPointer<ChatViewModel> m_viewModel;
    QPointer<AppCommands> m_commands;
    QString m_threadID;
    bool m_indicatorEnabled = true;
    bool m_indicatorExplicit = false;
    QStringList m_subagentIDs;
    QStringList m_advisorIDs;

    Mode m_mode = Mode::Blank;
    QString m_shownKey;
    QHBoxLayout* m_layout;
    AgentActivityRow* m_activity = nullptr;
    SymbolPulseView* m_indicator = nullptr;
    QPushButton* m_jobButton = nullptr;
    BackgroundWorkRow* m_jobRow = nullptr;
};
