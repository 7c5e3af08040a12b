#pragma once

#include "app/BackendEndpointRef.h"
#include "app/ImageViewerContent.h"
#include "chat/bubbles/MessageBubbleRowInputs.h"
#include "chat/engine/ChatMessage.h"
#include "design/KavoLayout.h"
#include "design/MotionAnimation.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class BackendEndpoint;
class ChatActivityRow;
class ChatComposerController;
class ChatEmptyState;
class ChatFindBar;
class ChatInputBar;
class ChatMessageList;
class ChatStripController;
class ChatViewModel;
class ChatViewPreferenceProbe;
class ComposerAuraModifier;
class HeroComposerLayout;
class KnowledgeNudgeRow;
class NoModelConfiguredOverlay;
class PaperBackground;
class QStackedWidget;
class QVBoxLayout;
class StarterTapHandler;
class TopControlsClearanceSpacer;
class TurnStatusStrips;
class WorkspacePathBar;

// The chat screen of one conversation. Top to bottom: the find bar, the workspace path bar, the
// strip column (council, Kanban, local model, connection and voice, interrupted reply, study
// toast) and either the hero layout of an empty conversation or the transcript with the
// composer beneath; the "No AI model configured" cover lies over everything while the
// preference probe says so. The screen only shows state and forwards actions: the composer,
// strip and probe controllers own the work, and the owner binds the view model to its thread.
class ChatView : public QWidget
{
    Q_OBJECT
public:
    ChatView(BackendEndpoint* backend, const QString& threadID, ChatViewModel* viewModel, AppState* appState,
             QWidget* parent = nullptr);
    ~ChatView() override;

    // --- Passed in by the owner -----------------------------------------------------------
    std::function<void()> onMeshFileTransferRequest;
    std::function<void()> onConversationsChanged;
    std::function<void(int messageIndex)> onBranchRequested;
    std::function<void(const QString& projectID)> onOpenResultsProject;
    // The owner's image viewer; unset: the application's image viewer window opens.
    std::function<void(const ImageViewerContent&)> onImageViewerContent;
    // The voice input of this screen (dictation and the hands-free session), installed by the
    // voice service together with the composer's voice controls; unset ones do nothing.
    std::function<void()> stopDictation;
    std::function<void()> stopHandsFree;
    std::function<bool()> isHandsFreeActive;
    std::function<void()> interruptHandsFree;
    // Agent reply events for a running hands-free session that reads this screen's stream.
    std::function<void(const QVariantMap& event)> onDuplexAgentEvent;

    const QString& threadID() const { return m_threadID; }
    // The owner shows another conversation in this screen: voice stops and the study state resets.
    void setThreadID(const QString& threadID);
    void setInfluenceCaptions(const InfluenceCaptions& captions);
    // The owner asks the transcript to scroll to a message index; cleared once done.
    void setScrollToMessageIndex(std::optional<int> index);

    // --- Decisions of the screen ----------------------------------------------------------
    static int visibleNonUserMessageCount(const QList<ChatMessage>& messages);
    static bool hasVisibleUserMessage(const QList<ChatMessage>& messages);
    static bool showsHeroComposer(KavoLayout layout, const QList<ChatMessage>& messages, bool isEditing);
    bool showsHeroComposer() const;
    // The screen's own animation for the motion preference and the reduce-motion setting.
    static MotionAnimation motionAnimation(const QString& rawMotionPreference, bool reduceMotion);
    // "I've granted access to ~/x. Please try that again."
    static QString grantedFolderRetryMessage(const QString& path, const QString& homePath);
    // The background the screen paints: none in the modern layout, paper for surface themes,
    // else the window colour (dark) or the text background (light).
    enum class Background { None, Paper, Plain };
    static Background backgroundKind(KavoLayout layout, bool usesSurfaceTokens);

    // --- Actions --------------------------------------------------------------------------
    void toggleFindBar();
    // The screen's own Ctrl+F; off where the window's menu binds the application's find command.
    void setFindShortcutEnabled(bool enabled);
    void stopVoiceInput();
    void handleGrantedFolderAccess(const QVariantMap& userInfo);
    void forwardDuplexAgentEvent(const QVariantMap& event);
    void interruptDuplexFromShortcut();
    // Takes keyboard focus away from the composer.
    void defocusComposer();
    // Gives the composer the keyboard focus (once it shows).
    void focusComposer();
    // Loads the conversation again after its first load failed.
    void retryConversationLoad();
    void openBoardForConversation();

    // --- Parts, for the owner and tests ---------------------------------------------------
    ChatViewModel* viewModel() const;
    ChatFindBar* findBar() const { return m_findBar; }
    WorkspacePathBar* workspacePathBar() const { return m_pathBar; }
    TurnStatusStrips* statusStrips() const { return m_strips; }
    ChatMessageList* messageList() const { return m_list; }
    ChatInputBar* inputBar() const { return m_bar; }
    HeroComposerLayout* heroLayout() const { return m_hero; }
    // None until the transcript first showed.
    ChatEmptyState* emptyState() const { return m_emptyState; }
    NoModelConfiguredOverlay* noModelOverlay() const { return m_overlay; }
    ChatActivityRow* activityRow() const { return m_activity; }
    ChatComposerController* composer() const { return m_composer; }
    ChatStripController* stripController() const { return m_stripController; }
    ChatViewPreferenceProbe* preferenceProbe() const { return m_probe; }
    StarterTapHandler* starterTapHandler() const { return m_starters; }
    bool isShowingHero() const { return m_showingHero; }
    bool hasAppeared() const { return m_appeared; }
    Background currentBackground() const;
    // While the hero shows, what it needs to keep its composer's placeholder whole.
    QSize minimumSizeHint() const override;

signals:
    void scrollToMessageIndexChanged(std::optional<int> index);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepComposerClearOfInspector();
    // The empty conversation's composer keeps its whole placeholder in view: the view asks the
    // window for that much, and the window's side panels give way to it.
    void fitHeroComposerLeastWidth();
    // Structure.
    void buildControllers();
    void buildWidgets();
    void buildTranscript();
    void ensureEmptyState();
    void buildShortcuts();
    void installRowFactory();
    void updateMainArea();
    void placeComposer(bool hero);
    void updateFindBar();
    void updateOverlay();
    void updateBackground();
    void updateLayoutDependents();
    KavoLayout layout() const;

    // Lifecycle and change handlers.
    void connectChangeHandlers();
    void handleAppear();
    void handleDisappear();
    void checkCurrentThread();
    void conversationsChangedFlag();
    void advanceChatHints();

    BackendEndpointRef m_backend;
    QString m_threadID;
    QPointer<ChatViewModel> m_viewModel;
    QPointer<AppState> m_appState;

    ChatStripController* m_stripController = nullptr;
    ChatComposerController* m_composer = nullptr;
    ChatViewPreferenceProbe* m_probe = nullptr;
    StarterTapHandler* m_starters = nullptr;

    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    ChatFindBar* m_findBar = nullptr;
    WorkspacePathBar* m_pathBar = nullptr;
    TurnStatusStrips* m_strips = nullptr;
    TopControlsClearanceSpacer* m_topClearance = nullptr;
    QStackedWidget* m_mainArea = nullptr;
    QWidget* m_transcriptPage = nullptr;
    QVBoxLayout* m_bottomSlot = nullptr;
    QWidget* m_heroSlotWidget = nullptr;
    QVBoxLayout* m_heroSlot = nullptr;
    HeroComposerLayout* m_hero = nullptr;
    ChatMessageList* m_list = nullptr;
    ChatEmptyState* m_emptyState = nullptr;
    KnowledgeNudgeRow* m_nudge = nullptr;
    ChatActivityRow* m_activity = nullptr;
    ChatInputBar* m_bar = nullptr;
    ComposerAuraModifier* m_aura = nullptr;
    NoModelConfiguredOverlay* m_overlay = nullptr;
    PaperBackground* m_paper = nullptr;

    bool m_showingHero = false;
    // The width at which the hero's composer shows its whole placeholder (0 outside the modern layout).
    int m_heroComposerLeastWidth = 0;
    bool m_appeared = false;
    QString m_seenViewModelThread;
    QMetaObject::Connection m_resignActiveObserver;
    QMetaObject::Connection m_grantRetryObserver;
};
