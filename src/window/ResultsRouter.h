#pragma once

#include "app/BackendEndpointRef.h"
#include "app/Conversation.h"
#include "app/DisplayWindowItem.h"
#include "app/MainWorkspaceMode.h"
#include "app/ResultsDeliverableContext.h"
#include "chat/engine/BackgroundResultsBannerPayload.h"
#include "platform/AppClock.h"
#include "results/ResultsWireRecords.h"
#include "window/ResultsRouterRules.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class AppState;
class BackendEndpoint;
class ChatView;
class ChatViewModel;
class DisplayWindowController;
class PythonBackend;
class ResultsSession;
class ShellConfirmPoller;

// Where the agent's display items go in the main window: the Results session bound to the
// selected tab, the display window, a switch to the Results workspace for the thread in focus,
// or the background banner for a thread out of focus. It also follows the main chat's Results
// callbacks and the Results events of the window's event stream.
class ResultsRouter : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* resultsAutoBreakoutKey = "kavo_results_auto_breakout_v1";
    static constexpr const char* resultsBackgroundToastKey = "kavo_results_background_toast_v1";
    static constexpr std::chrono::milliseconds backgroundResultsCoalesceWindow{2000};
    static constexpr std::chrono::milliseconds backgroundResultsDismissDelay{8000};
    // An edit of the main composer this recent still counts as writing there.
    static constexpr std::chrono::milliseconds composerTypingPause{5000};

    // What the router needs of the window.
    struct Context
    {
        QPointer<PythonBackend> backend;
        BackendEndpointRef endpoint;
        QPointer<AppState> appState;
        ResultsSession* session = nullptr;
        DisplayWindowController* displayWindow = nullptr;
        ChatViewModel* chat = nullptr;
        ChatView* chatView = nullptr;
        ShellConfirmPoller* shellPoller = nullptr;
        std::function<QString()> currentTabThreadID;
        std::function<std::optional<Conversation>()> selectedConversation;
        std::function<QList<Conversation>()> conversations;
        std::function<MainWorkspaceMode()> workspaceMode;
        std::function<void(MainWorkspaceMode mode)> setWorkspaceMode;
        std::function<bool()> onboardingShown;
        std::function<bool()> backendIsReady;
        // The main chat shows the vault notes its last turn used again.
        std::function<void()> restoreVaultInjectedNotes;
        // Opens the conversation named by a thread id; one of the two callbacks runs at its end.
        std::function<void(const QString& threadID, std::function<void()> onFailure, std::function<void()> onOpened)>
            openConversation;
    };

    ResultsRouter(Context context, QObject* parent = nullptr);

    // Binds the session to the thread (the selected tab's by default) and hands it the main
    // chat's transcript once the chat shows that thread.
    void bindResultsSession(const std::optional<QString>& threadID = std::nullopt);
    // Binds again when the main chat's transcript grew or shrank.
    void followChatMessages();
    // Binds again when the selected tab's thread changed; true then.
    bool followCurrentTab();
    std::optional<QString> resultsConversationTitle() const;
    void routeDisplayItem(const DisplayWindowItem& item, const QString& threadID, bool userInitiated,
                          const std::optional<QString>& selectedThreadID);
    // The main chat's display requests, project renames and compact Results lines.
    void installChatResultsHandlers();
    // A deliverable the state hub kept while the backend was not ready.
    void drainPendingResultsDeliverable();
    // Opens the conversation of a catalog project (the Results sidebar's row action); `completion`
    // runs when that is done, also when nothing could be opened.
    void openResultsProjectConversation(const ResultsProjectSummary& project, std::function<void()> completion);
    // After the project's conversation opened: binds the Results session to the tab and marks the
    // project seen when it was on screen at its newest revision (else what the session views then).
    void finishResultsProjectOpen(const QString& threadID, const QString& projectID, bool wasShowingLatest);
    bool isAttentionBlocked() const;
    // The main chat's composer has the keys and the user writes there: text in it, or an edit of
    // it within the typing pause.
    bool userIsWritingInChat() const;
    // The window's event stream's "display_window" and "results_project_renamed" events.
    void handleSidebarDisplayWindow(const QJsonObject& event);
    void handleSidebarProjectRenamed(const QJsonObject& event);

    // The background results banner.
    void showBackgroundResultsBanner(const DisplayWindowItem& item, const QString& threadID);
    void dismissBackgroundResultsBanner();
    // Its action is enabled while the backend is ready.
    void syncBackgroundResultsBannerAction();
    const std::optional<BackgroundResultsBannerPayload>& backgroundResultsBanner() const { return m_banner; }
    // Tests move the banner's clock, shorten its lifetime and step the clock that counts it.
    void setBackgroundResultsClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setBackgroundResultsDismissDelay(std::chrono::milliseconds delay) { m_dismissDelay = delay; }
    void setBackgroundResultsTimerClock(AppClock& clock) { m_timerClock = &clock; }

signals:
    void backgroundResultsBannerChanged();

private:
    QString currentTabThreadID() const;
    bool backendIsReady() const;
    void handleChatDisplayRequest(const DisplayWindowItem& item, const QString& threadID,
                                  const ResultsDeliverableContext& context);
    void handleChatProjectRenamed(const QString& projectID, const QString& title, const QString& updatedAt);
    void openResultsProjectFromChat(const QString& projectID);
    void focusResultsThread(const QString& threadID, const std::optional<QString>& projectID, MainWorkspaceMode mode);

    const Context m_context;
    qsizetype m_chatMessageCount = 0;
    QString m_tabThreadID;
    std::optional<BackgroundResultsBannerPayload> m_banner;
    BackgroundResultsCoalescing m_coalescing;
    std::function<QDateTime()> m_clock;
    std::chrono::milliseconds m_dismissDelay = backgroundResultsDismissDelay;
    AppClock* m_timerClock = &AppClock::system();
    // Each banner's end checks it is still the one shown.
    quint64 m_bannerGeneration = 0;
    // When the main composer's text was last edited, on the timer clock.
    std::optional<qint64> m_lastComposerEditMs;
};
