#pragma once

#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ComposerAura.h"
#include "chat/composer/ComposerSendPaths.h"
#include "platform/OwnedTask.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class AppState;
class ChatViewModel;

// The composer of one chat screen without its look: it keeps what the screen keeps for the
// composer (text, attachments, focus trigger, the send in flight and what it must restore),
// hands those values and every action to a ChatInputBar, and runs the send paths against the
// screen's ChatViewModel. It also applies the view model's composer signals (edit text,
// pending drafts, the send acknowledgement and send failures) to that state. Sends, stops and
// edit cancels run in tasks owned here, so closing the screen cancels them.
class ChatComposerController : public QObject
{
    Q_OBJECT
public:
    // Voice input the screen owns (dictation, the hands-free session and speech output).
    // Unset members read as "not active" and do nothing.
    struct VoiceControls
    {
        std::function<bool()> isDuplexSessionActive;
        std::function<bool()> isDuplexMuted;
        std::function<void(const QString& threadID)> startDuplex;
        std::function<void()> stopDuplex;
        std::function<void()> interruptDuplex;
        std::function<void(bool muted)> setDuplexMuted;
        std::function<bool()> isListening;
        std::function<bool()> isIdle;
        std::function<void()> startListening;
        std::function<void()> finishListening;
        std::function<void()> stopListening;
        std::function<void()> stopSpeaking;
        std::function<void(bool pushToTalk, bool autoSendOnRelease)> configurePushToTalk;
    };

    // Saves a "/note" to the vault (the note, the attached files and folders); true when it was
    // saved. It reports its own failure text through the view model.
    using NoteCapture = std::function<QCoro::Task<bool>(CancelToken token, QString note, QList<QUrl> files, QList<QUrl> folders)>;

    static constexpr const char* kDuplexConsentKey = "chat_duplex_full_tool_consent_v1";
    static QString placeholder() { return QStringLiteral("Type a message..."); }

    ChatComposerController(ChatViewModel* viewModel, const QString& threadID, QObject* parent = nullptr);
    ~ChatComposerController() override;

    // Shows this composer in `bar` and keeps the bar up to date; the bar's edits come back here.
    void bind(ChatInputBar* bar);
    ChatInputBar* inputBar() const { return m_bar; }
    // The values the bar is given now.
    ChatInputBar::Inputs makeInputs();
    // Re-reads state the controller is not told about (voice state, app state).
    void refresh();

    void setAppState(AppState* appState);
    void setVoiceControls(VoiceControls controls);
    void setNoteCapture(NoteCapture capture) { m_noteCapture = std::move(capture); }

    // Composer state.
    const QString& inputText() const { return m_inputText; }
    void setInputText(const QString& text);
    const QList<QUrl>& attachments() const { return m_attachments; }
    void setAttachments(const QList<QUrl>& attachments);
    int inputFocusTrigger() const { return m_inputFocusTrigger; }
    void requestInputFocus();
    bool sendInFlight() const { return m_sendInFlight; }
    const QString& pendingTextSendSnapshot() const { return m_pendingTextSendSnapshot; }
    const QList<QUrl>& pendingAttachmentSendCleanup() const { return m_pendingAttachmentSendCleanup; }
    const QString& voiceError() const { return m_voiceError; }
    void setVoiceError(const QString& text);
    bool showDuplexConsent() const { return m_showDuplexConsent; }
    void setShowDuplexConsent(bool show);
    // Unset until the screen's preference probe answers; only false blocks sending.
    std::optional<bool> llmConfigured() const { return m_llmConfigured; }
    void setLlmConfigured(std::optional<bool> configured);
    const std::optional<QString>& imageAttachmentsBlockedReason() const { return m_imageAttachmentsBlockedReason; }
    void setImageAttachmentsBlockedReason(const std::optional<QString>& reason);
    const QString& threadID() const { return m_threadID; }

    ComposerAura::State composerAuraState() const;

    // Actions of the composer.
    void sendComposerMessage();
    void runCancelEdit();
    void runStopGeneration();
    void toggleDuplex();
    void voicePressChanged(bool pressed);
    void interruptDuplex();
    void toggleDuplexMute();
    void captureLink(const QUrl& url);

    // The view model moved to another conversation: the composer's attachments and the send in
    // flight are dropped. Called by the screen, which sees the switch.
    void resetForThreadChange();

    // Keeps the unsent text in the composer drafts under `composer`, keyed by the conversation
    // it is typed in, so a quit loses none of it; text kept of an earlier run comes back into
    // the empty composer when its conversation shows. Sending or emptying the composer drops it.
    void keepUnsentText(const QString& composer);
    // The view model may show another conversation: the kept text follows (called by the screen).
    void syncKeptText();
    // What is typed from now until the composer shows another conversation goes there with it,
    // and what it held before stays with the conversation shown now: keys typed while a new
    // conversation is being made are meant for the new one. `stopCarryingTypedText` when none
    // was made.
    void carryTypedTextToNextConversation();
    void stopCarryingTypedText();
    // Text kept for conversations that are gone (a restore replaced them, or they were erased)
    // comes into this composer, for the conversation shown, after what it holds; when none is
    // shown, for the next one shown.
    void adoptKeptTextOfGone(std::function<bool(const QString& threadID)> isGone);

    // Deletes the pasted images among `urls`: names beginning "kavo_paste_" or
    // "kavo_quick_paste_" that this process wrote into its private temporary folder. Failures
    // are ignored; every other file is left alone.
    static void removeTemporaryPasteFiles(const QList<QUrl>& urls);
    static bool isTemporaryPasteName(const QString& fileName);

signals:
    void inputTextChanged();
    void attachmentsChanged();
    void inputFocusTriggerChanged();
    void sendInFlightChanged();
    void voiceErrorChanged();
    void showDuplexConsentChanged();
    void composerAuraStateChanged();

private:
    QCoro::Task<> runEditResend(CancelToken token, QString text, QList<QUrl> files);
    QCoro::Task<> runAttachmentSend(CancelToken token, QString text, QList<QUrl> files);
    QCoro::Task<> runTextSend(CancelToken token, QString text);
    QCoro::Task<> runNoteCapture(CancelToken token, QString note, QList<QUrl> files, QList<QUrl> folders);
    // Runs `body` as the send task; the view model's verdicts meanwhile wait for its outcome.
    template<typename Body> void startSend(Body body);
    void finishSendTask(bool succeeded);

    // The view model's composer signals.
    void applyPendingDraft();
    void applyEditComposerText();
    void handleSendConfirmed();
    void handleSendFailed();

    // Takes what the send in flight took (m_sentComposer) out of the composer.
    void clearSentComposer();
    void setSendInFlight(bool inFlight);
    void setPendingTextSendSnapshot(const QString& text) { m_pendingTextSendSnapshot = text; }
    void updateBar();
    void updateAuraState();
    // syncKeptText without taking in the text of gone conversations.
    void keepTextOfThreadShown();

    QPointer<ChatViewModel> m_viewModel;
    QPointer<ChatInputBar> m_bar;
    QPointer<AppState> m_appState;
    VoiceControls m_voice;
    NoteCapture m_noteCapture;
    QString m_threadID;
    // Set by keepUnsentText: the composer's key in the drafts and the conversation its text was
    // last kept under.
    QString m_keptTextComposer;
    QString m_keptTextThread;
    // The composer shows the text an edit of the last message put there, not the user's own.
    bool m_showsEditText = false;
    // The composer is emptied because its conversation is left: what was kept for it stays.
    bool m_leavingConversation = false;
    // It was emptied so and the conversation shown has not changed yet: what the composer holds
    // next is typed for the next one, and the text kept for the one left is its own.
    bool m_emptiedForLeaving = false;
    // Set by carryTypedTextToNextConversation: the conversation shown then and what its
    // composer held.
    struct TypedTextCarry
    {
        QString fromThread;
        QString textBefore;
    };
    std::optional<TypedTextCarry> m_typedTextCarry;
    // Text of conversations gone while none was shown waits for the next one shown.
    std::function<bool(const QString& threadID)> m_goneAwaitingAConversation;

    QString m_inputText;
    QList<QUrl> m_attachments;
    int m_inputFocusTrigger = 0;
    bool m_sendInFlight = false;
    QString m_pendingTextSendSnapshot;
    QList<QUrl> m_pendingAttachmentSendCleanup;
    // The composer as an upload or edit left it, to clear only that on the acknowledgement.
    struct SentComposer
    {
        QString text;
        QList<QUrl> attachments;
    };
    SentComposer m_sentComposer;
    QString m_voiceError;
    bool m_showDuplexConsent = false;
    std::optional<bool> m_llmConfigured = true;
    std::optional<QString> m_imageAttachmentsBlockedReason;
    ComposerAura::State m_auraState = ComposerAura::State::idle;
    bool m_sendTaskRunning = false;
    // The view model acknowledged the send while its task still ran.
    bool m_sendConfirmedWhileRunning = false;
    bool m_sendFailedWhileRunning = false;

    OwnedTask m_sendTask;
};
