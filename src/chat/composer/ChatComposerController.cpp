#include "chat/composer/ChatComposerController.h"

#include "app/AppState.h"
#include "app/KavoNotifications.h"
#include "app/PendingWrites.h"
#include "chat/composer/ComposerDraftStore.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerTemporaryFiles.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "text/LinkExtraction.h"

#include <QScopedValueRollback>
#include <QStringList>

KAVO_LOGGING_CATEGORY(lcChatComposerController, "ChatComposerController")

using ComposerSendPaths::Route;

namespace {

bool askHook(const std::function<bool()>& query)
{
    return query && query();
}

void askHook(const std::function<void()>& action)
{
    if (action)
        action();
}

} // namespace

ChatComposerController::ChatComposerController(ChatViewModel* viewModel, const QString& threadID, QObject* parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_threadID(threadID)
{
    if (!viewModel)
        return;
    connect(viewModel, &ChatViewModel::pendingDraftTickChanged, this, &ChatComposerController::applyPendingDraft);
    connect(viewModel, &ChatViewModel::editComposerReplaceTickChanged, this, &ChatComposerController::applyEditComposerText);
    connect(viewModel, &ChatViewModel::composerClearTickChanged, this, &ChatComposerController::handleSendConfirmed);
    connect(viewModel, &ChatViewModel::sendErrorRevisionChanged, this, &ChatComposerController::handleSendFailed);
    // The bar shows the send state, edit mode and whether the edited message kept attachments.
    connect(viewModel, &ChatViewModel::sendButtonStateChanged, this, &ChatComposerController::refresh);
    connect(viewModel, &ChatViewModel::isEditingChanged, this, &ChatComposerController::updateBar);
    connect(viewModel, &ChatViewModel::messagesChanged, this, &ChatComposerController::updateBar);
    connect(viewModel, &ChatViewModel::interruptedStripVisibleChanged, this, &ChatComposerController::updateAuraState);
    m_auraState = composerAuraState();
}

ChatComposerController::~ChatComposerController() = default;

// ---- Binding ------------------------------------------------------------------------------

void ChatComposerController::bind(ChatInputBar* bar)
{
    if (m_bar)
        m_bar->disconnect(this);
    m_bar = bar;
    if (!bar)
        return;
    connect(bar, &ChatInputBar::textChanged, this, &ChatComposerController::setInputText);
    connect(bar, &ChatInputBar::attachmentsChanged, this, &ChatComposerController::setAttachments);
    updateBar();
}

ChatInputBar::Inputs ChatComposerController::makeInputs()
{
    ChatInputBar::Inputs inputs;
    const bool isEditing = m_viewModel && m_viewModel->isEditing();
    inputs.text = m_inputText;
    inputs.attachments = m_attachments;
    inputs.sendButtonState = m_viewModel ? m_viewModel->sendButtonState() : QStringLiteral("send");
    inputs.isEditing = isEditing;
    inputs.placeholder = placeholder();
    inputs.allowEmptySendWhenEditingPreservedAttachments = isEditing && m_viewModel->lastUserMessageHasAttachments();
    inputs.disableEditCancel = m_sendInFlight;
    const QPointer<ChatComposerController> self(this);
    inputs.onCancelEdit = [self] {
        if (self)
            self->runCancelEdit();
    };
    const bool duplexActive = askHook(m_voice.isDuplexSessionActive);
    inputs.isVoiceActive = askHook(m_voice.isListening) || duplexActive;
    inputs.isDuplexActive = duplexActive;
    inputs.focusTrigger = m_inputFocusTrigger;
    inputs.onSend = [self] {
        if (self)
            self->sendComposerMessage();
    };
    inputs.onStop = [self] {
        if (self)
            self->runStopGeneration();
    };
    inputs.onDuplexToggle = [self] {
        if (self)
            self->toggleDuplex();
    };
    inputs.onVoicePressChanged = [self](bool pressed) {
        if (self)
            self->voicePressChanged(pressed);
    };
    inputs.onDuplexInterrupt = [self] {
        if (self)
            self->interruptDuplex();
    };
    inputs.isDuplexMuted = askHook(m_voice.isDuplexMuted);
    inputs.onDuplexMuteToggle = [self] {
        if (self)
            self->toggleDuplexMute();
    };
    inputs.voicePushToTalkEnabled = false;
    inputs.onHTTPURLCapture = [self](const QUrl& url) {
        if (self)
            self->captureLink(url);
    };
    inputs.imageAttachmentsBlockedReason = m_imageAttachmentsBlockedReason;
    return inputs;
}

void ChatComposerController::updateBar()
{
    if (m_bar)
        m_bar->apply(makeInputs());
}

void ChatComposerController::refresh()
{
    updateAuraState();
    updateBar();
}

void ChatComposerController::setAppState(AppState* appState)
{
    if (m_appState)
        m_appState->disconnect(this);
    m_appState = appState;
    if (appState) {
        connect(appState, &AppState::mlxServerStalledChanged, this, &ChatComposerController::updateAuraState);
        appState->hasNonEmptyDraft = !QStringView(m_inputText).trimmed().isEmpty();
        appState->hasPendingAttachments = !m_attachments.isEmpty();
    }
    updateAuraState();
}

void ChatComposerController::setVoiceControls(VoiceControls controls)
{
    m_voice = std::move(controls);
    updateBar();
}

// ---- State --------------------------------------------------------------------------------

void ChatComposerController::setInputText(const QString& text)
{
    if (text == m_inputText)
        return;
    m_showsEditText = false;
    m_inputText = text;
    if (m_appState)
        m_appState->hasNonEmptyDraft = !QStringView(text).trimmed().isEmpty();
    syncKeptText();
    updateBar();
    emit inputTextChanged();
}

void ChatComposerController::keepUnsentText(const QString& composer)
{
    m_keptTextComposer = composer;
    // The field hands typed text on a turn of the event loop later: a quit hands it on now. The
    // store's writer registers the write itself; what a failed one loses is named here.
    const QPointer<ChatComposerController> self(this);
    const auto typedField = [self]() -> ChatTextView* { return self && self->m_bar ? self->m_bar->textView() : nullptr; };
    PendingWrites::shared().add(this, {[typedField] {
                                           if (ChatTextView* field = typedField())
                                               field->handOnText();
                                       },
                                       [typedField] {
                                           const ChatTextView* field = typedField();
                                           return field && field->hasTextNotHandedOn();
                                       },
                                       [self] {
                                           return self && ComposerDraftStore::shared().lastWriteFailed()
                                                  && !QStringView(self->m_inputText).trimmed().isEmpty();
                                       },
                                       [self] {
                                           if (!self || QStringView(self->m_inputText).trimmed().isEmpty())
                                               return QStringList();
                                           return QStringList{tr("your message in the chat")};
                                       }});
    syncKeptText();
}

void ChatComposerController::syncKeptText()
{
    keepTextOfThreadShown();
    if (m_goneAwaitingAConversation && m_viewModel && !m_viewModel->currentThreadID().isEmpty())
        adoptKeptTextOfGone(std::exchange(m_goneAwaitingAConversation, nullptr));
}

void ChatComposerController::keepTextOfThreadShown()
{
    if (m_keptTextComposer.isEmpty() || !m_viewModel)
        return;
    const QString thread = m_viewModel->currentThreadID();
    if (thread.isEmpty())
        return;
    ComposerDraftStore& store = ComposerDraftStore::shared();
    if (m_leavingConversation && thread == m_keptTextThread) {
        m_emptiedForLeaving = true;
        return;
    }
    if (thread != m_keptTextThread) {
        const QString left = std::exchange(m_keptTextThread, thread);
        const bool emptiedForLeaving = std::exchange(m_emptiedForLeaving, false);
        const std::optional<TypedTextCarry> carry = std::exchange(m_typedTextCarry, std::nullopt);
        // Emptied for the switch, the composer holds only what was typed after it; otherwise what
        // it holds came along from the conversation left.
        const QString leftText = emptiedForLeaving ? store.text(m_keptTextComposer, left) : m_inputText;
        QString shownText = m_inputText;
        if (carry && carry->fromThread == left && leftText.startsWith(carry->textBefore)) {
            const QString typedSince = leftText.mid(carry->textBefore.size());
            store.setText(m_keptTextComposer, left, carry->textBefore);
            shownText = emptiedForLeaving ? typedSince + m_inputText : typedSince;
        } else if (!emptiedForLeaving && !m_inputText.isEmpty()) {
            store.setText(m_keptTextComposer, left, QString());
        }
        const QString kept = store.text(m_keptTextComposer, thread);
        if (shownText.isEmpty() && !kept.isEmpty()) {
            setInputText(kept);
            return;
        }
        if (shownText != m_inputText) {
            setInputText(shownText);
            return;
        }
    }
    store.setText(m_keptTextComposer, thread, m_inputText);
}

void ChatComposerController::carryTypedTextToNextConversation()
{
    if (m_bar && m_bar->textView())
        m_bar->textView()->handOnText();
    syncKeptText();
    // Emptied for a switch on its way, the composer already holds only what is meant for the next.
    if (m_keptTextThread.isEmpty() || m_emptiedForLeaving)
        return;
    m_typedTextCarry = TypedTextCarry{m_keptTextThread, m_inputText};
}

void ChatComposerController::stopCarryingTypedText()
{
    m_typedTextCarry.reset();
}

void ChatComposerController::adoptKeptTextOfGone(std::function<bool(const QString& threadID)> isGone)
{
    if (auto earlier = std::exchange(m_goneAwaitingAConversation, nullptr)) {
        isGone = [earlier = std::move(earlier), later = std::move(isGone)](const QString& thread) {
            return earlier(thread) || later(thread);
        };
    }
    // The screen may not have seen the switch to the conversation now shown yet.
    keepTextOfThreadShown();
    if (m_keptTextComposer.isEmpty())
        return;
    if (!m_viewModel || m_viewModel->currentThreadID().isEmpty() || m_keptTextThread.isEmpty() || isGone(m_keptTextThread)) {
        m_goneAwaitingAConversation = std::move(isGone);
        return;
    }
    ComposerDraftStore& store = ComposerDraftStore::shared();
    QStringList texts;
    if (!m_inputText.isEmpty())
        texts.append(m_inputText);
    for (const QString& thread : store.threads(m_keptTextComposer)) {
        if (thread == m_keptTextThread || !isGone(thread))
            continue;
        texts.append(store.text(m_keptTextComposer, thread));
        store.setText(m_keptTextComposer, thread, QString());
    }
    setInputText(texts.join(QStringLiteral("\n\n")));
}

void ChatComposerController::setAttachments(const QList<QUrl>& attachments)
{
    if (attachments == m_attachments)
        return;
    m_attachments = attachments;
    if (m_appState)
        m_appState->hasPendingAttachments = !attachments.isEmpty();
    updateBar();
    emit attachmentsChanged();
}

void ChatComposerController::requestInputFocus()
{
    ++m_inputFocusTrigger;
    updateBar();
    emit inputFocusTriggerChanged();
}

void ChatComposerController::setSendInFlight(bool inFlight)
{
    if (inFlight == m_sendInFlight)
        return;
    m_sendInFlight = inFlight;
    updateBar();
    emit sendInFlightChanged();
}

void ChatComposerController::setVoiceError(const QString& text)
{
    if (text == m_voiceError)
        return;
    m_voiceError = text;
    emit voiceErrorChanged();
}

void ChatComposerController::setShowDuplexConsent(bool show)
{
    if (show == m_showDuplexConsent)
        return;
    m_showDuplexConsent = show;
    emit showDuplexConsentChanged();
}

void ChatComposerController::setLlmConfigured(std::optional<bool> configured)
{
    m_llmConfigured = configured;
}

void ChatComposerController::setImageAttachmentsBlockedReason(const std::optional<QString>& reason)
{
    if (reason == m_imageAttachmentsBlockedReason)
        return;
    m_imageAttachmentsBlockedReason = reason;
    updateBar();
}

ComposerAura::State ChatComposerController::composerAuraState() const
{
    if (!m_viewModel)
        return ComposerAura::State::idle;
    const bool stalled = m_appState && m_appState->mlxServerStalled();
    return ComposerAura::stateFor(stalled, m_viewModel->interruptedStripVisible(), m_viewModel->sendButtonState());
}

void ChatComposerController::updateAuraState()
{
    const ComposerAura::State state = composerAuraState();
    if (state == m_auraState)
        return;
    m_auraState = state;
    emit composerAuraStateChanged();
}

// ---- Send ---------------------------------------------------------------------------------

void ChatComposerController::sendComposerMessage()
{
    if (!m_viewModel)
        return;
    ComposerSendPaths::Composer composer;
    composer.inputText = m_inputText;
    composer.attachments = m_attachments;
    composer.isEditing = m_viewModel->isEditing();
    composer.lastUserMessageHasAttachments = composer.isEditing && m_viewModel->lastUserMessageHasAttachments();
    composer.sendButtonState = m_viewModel->sendButtonState();
    composer.sendInFlight = m_sendInFlight;
    composer.llmConfigured = m_llmConfigured;
    const ComposerSendPaths::Decision decision = ComposerSendPaths::decide(composer);

    switch (decision.route) {
    case Route::none:
        // Said for whoever reads the log of a Return that sent nothing; the text itself is not.
        qCDebug(lcChatComposerController, "nothing sent: %s, send button \"%s\", a send %s",
                composer.inputText.trimmed().isEmpty() ? "no text" : "text", qUtf8Printable(composer.sendButtonState),
                composer.sendInFlight ? "in flight" : "not in flight");
        return;
    case Route::openLLMSettings:
        openSettingsPane(KavoNotification::openLLMSettings);
        return;
    case Route::noteCapture:
        setSendInFlight(true);
        m_sentComposer = {m_inputText, m_attachments};
        startSend([this, decision](CancelToken token) {
            return runNoteCapture(token, decision.text, decision.files, decision.folders);
        });
        return;
    case Route::editResend:
        setSendInFlight(true);
        m_sentComposer = {m_inputText, m_attachments};
        startSend([this, decision](CancelToken token) { return runEditResend(token, decision.text, decision.files); });
        return;
    case Route::attachmentSend:
        setSendInFlight(true);
        m_sentComposer = {m_inputText, m_attachments};
        startSend([this, decision](CancelToken token) { return runAttachmentSend(token, decision.text, decision.files); });
        return;
    case Route::textSend:
        setSendInFlight(true);
        setPendingTextSendSnapshot(decision.text);
        setInputText(QString());
        setAttachments({});
        requestInputFocus();
        startSend([this, decision](CancelToken token) { return runTextSend(token, decision.text); });
        return;
    }
}

template<typename Body>
void ChatComposerController::startSend(Body body)
{
    m_sendTaskRunning = true;
    m_sendConfirmedWhileRunning = false;
    m_sendFailedWhileRunning = false;
    m_sendTask.start(std::move(body));
}

void ChatComposerController::finishSendTask(bool succeeded)
{
    m_sendTaskRunning = false;
    const bool confirmed = std::exchange(m_sendConfirmedWhileRunning, false);
    const bool failed = std::exchange(m_sendFailedWhileRunning, false);
    // Failures the view model reported while the task ran belong to this send: a failed task has
    // repaired the composer itself (restoring again would double the text). An accepted one
    // waits for its acknowledgement, unless its turn already failed (a notice such as a partly
    // failed upload leaves it awaiting): then it gets its text back now. An acknowledgement that
    // came early applies now that the task's bookkeeping is in place.
    if (!succeeded)
        return;
    if (confirmed)
        handleSendConfirmed();
    else if (failed && m_viewModel && !m_viewModel->awaitingComposerClearAfterSend())
        handleSendFailed();
}

QCoro::Task<> ChatComposerController::runEditResend(CancelToken token, QString text, QList<QUrl> files)
{
    if (!m_viewModel) {
        setSendInFlight(false);
        finishSendTask(false);
        co_return;
    }
    if (!files.isEmpty()) {
        QCoro::Task<bool> send = m_viewModel->sendMessageWithAttachments(token, text, files, false, true);
        const bool accepted = co_await token.task(std::move(send));
        if (accepted)
            m_pendingAttachmentSendCleanup = files;
        else
            setSendInFlight(false);
        finishSendTask(accepted);
        co_return;
    }
    QCoro::Task<bool> send = m_viewModel->sendMessage(token, text, false, true);
    const bool accepted = co_await token.task(std::move(send));
    if (accepted) {
        setPendingTextSendSnapshot(text);
        clearSentComposer();
        requestInputFocus();
    } else {
        setSendInFlight(false);
    }
    finishSendTask(accepted);
}

QCoro::Task<> ChatComposerController::runAttachmentSend(CancelToken token, QString text, QList<QUrl> files)
{
    if (!m_viewModel) {
        setSendInFlight(false);
        finishSendTask(false);
        co_return;
    }
    QCoro::Task<bool> send = m_viewModel->sendMessageWithAttachments(token, text, files, false, false);
    const bool accepted = co_await token.task(std::move(send));
    // Accepted: the composer empties when the backend acknowledges. Refused: it keeps all.
    if (accepted)
        m_pendingAttachmentSendCleanup = files;
    else
        setSendInFlight(false);
    finishSendTask(accepted);
}

QCoro::Task<> ChatComposerController::runTextSend(CancelToken token, QString text)
{
    bool accepted = false;
    if (m_viewModel) {
        QCoro::Task<bool> send = m_viewModel->sendMessage(token, text, false, false);
        accepted = co_await token.task(std::move(send));
    }
    if (!accepted) {
        setPendingTextSendSnapshot(QString());
        setSendInFlight(false);
        const QString restored = ComposerSendPaths::composerTextAfterFailedSend(text, m_inputText);
        setInputText(restored);
    }
    finishSendTask(accepted);
}

QCoro::Task<> ChatComposerController::runNoteCapture(CancelToken token, QString note, QList<QUrl> files, QList<QUrl> folders)
{
    bool saved = false;
    // A local copy: the frame must not depend on the member being replaced meanwhile.
    const NoteCapture capture = m_noteCapture;
    if (capture) {
        QCoro::Task<bool> saving = capture(token, note, files, folders);
        saved = co_await token.task(std::move(saving));
    } else if (m_viewModel) {
        qCWarning(lcChatComposerController) << "no note capture installed; the note was not saved";
        m_viewModel->showSendError(QStringLiteral("Could not save note to Vault."));
    }
    if (saved) {
        clearSentComposer();
        requestInputFocus();
        removeTemporaryPasteFiles(files);
    }
    m_sentComposer = {};
    setSendInFlight(false);
    // The note never went to the chat: no acknowledgement of the view model concerns it.
    finishSendTask(false);
}

void ChatComposerController::runCancelEdit()
{
    if (m_viewModel)
        m_viewModel->cancelEditLastMessage();
}

void ChatComposerController::runStopGeneration()
{
    // The view model owns the request, so closing the screen does not cancel a stop.
    if (m_viewModel)
        m_viewModel->stopGeneration();
}

// ---- Voice and links ----------------------------------------------------------------------

void ChatComposerController::toggleDuplex()
{
    setVoiceError(QString());
    if (askHook(m_voice.isDuplexSessionActive)) {
        askHook(m_voice.stopDuplex);
        updateBar();
        return;
    }
    if (!UserDefaults::standard().boolValue(QString::fromLatin1(kDuplexConsentKey), false)) {
        setShowDuplexConsent(true);
        return;
    }
    askHook(m_voice.stopListening);
    if (m_voice.startDuplex)
        m_voice.startDuplex(m_threadID);
    updateBar();
}

void ChatComposerController::voicePressChanged(bool pressed)
{
    if (!pressed) {
        askHook(m_voice.finishListening);
        updateBar();
        return;
    }
    if (askHook(m_voice.isDuplexSessionActive))
        askHook(m_voice.stopDuplex);
    askHook(m_voice.stopSpeaking);
    if (m_viewModel && m_viewModel->sendButtonState() == QLatin1String("stop"))
        runStopGeneration();
    setVoiceError(QString());
    if (m_voice.configurePushToTalk)
        m_voice.configurePushToTalk(true, true);
    if (askHook(m_voice.isIdle))
        askHook(m_voice.startListening);
    updateBar();
}

void ChatComposerController::interruptDuplex()
{
    askHook(m_voice.interruptDuplex);
}

void ChatComposerController::toggleDuplexMute()
{
    if (m_voice.setDuplexMuted)
        m_voice.setDuplexMuted(!askHook(m_voice.isDuplexMuted));
    updateBar();
}

void ChatComposerController::captureLink(const QUrl& url)
{
    setInputText(linkPromptText(url));
    requestInputFocus();
}

// ---- The view model's composer signals ----------------------------------------------------

void ChatComposerController::applyPendingDraft()
{
    const QString text = m_viewModel ? m_viewModel->pendingDraftText() : QString();
    if (text.isEmpty())
        return;
    if (!QStringView(m_inputText).trimmed().isEmpty())
        setInputText(m_inputText + QStringLiteral("\n\n") + text);
    else
        setInputText(text);
}

void ChatComposerController::applyEditComposerText()
{
    if (!m_viewModel)
        return;
    const QString text = m_viewModel->editComposerText();
    // An edit that went out ends with an empty edit text: the send itself takes the edited text
    // out of the composer, and what was typed since stays.
    if (text.isEmpty() && m_sendInFlight) {
        m_showsEditText = false;
        return;
    }
    // The field hands keys on a turn later: those come first, or the text replacing them would
    // overwrite them (a conversation left as an answer lands, while the user types).
    if (m_bar && m_bar->textView())
        m_bar->textView()->handOnText();
    // Emptied with no edit shown: the conversation is being left, and the user's own text
    // stays kept for it until it shows again.
    {
        const QScopedValueRollback leaving(m_leavingConversation, text.isEmpty() && !m_showsEditText);
        setInputText(text);
    }
    m_showsEditText = !text.isEmpty();
}

void ChatComposerController::resetForThreadChange()
{
    if (!m_attachments.isEmpty()) {
        removeTemporaryPasteFiles(m_attachments);
        setAttachments({});
    }
    m_pendingAttachmentSendCleanup.clear();
    m_sentComposer = {};
    setPendingTextSendSnapshot(QString());
    setSendInFlight(false);
    if (m_viewModel)
        m_viewModel->abandonComposerClear();
    syncKeptText();
}

void ChatComposerController::handleSendConfirmed()
{
    if (m_sendTaskRunning) {
        m_sendConfirmedWhileRunning = true;
        return;
    }
    setPendingTextSendSnapshot(QString());
    if (!m_pendingAttachmentSendCleanup.isEmpty()) {
        clearSentComposer();
        requestInputFocus();
        const QList<QUrl> sent = std::exchange(m_pendingAttachmentSendCleanup, {});
        removeTemporaryPasteFiles(sent);
    }
    m_sentComposer = {};
    setSendInFlight(false);
}

void ChatComposerController::clearSentComposer()
{
    // The composer stayed editable while the send ran: only what went out is cleared, so text
    // typed, changed or files added meanwhile are not lost. The field hands keys on a turn
    // later: those come first, or clearing would overwrite them.
    if (m_bar && m_bar->textView())
        m_bar->textView()->handOnText();
    setInputText(ComposerSendPaths::composerTextAfterSent(m_sentComposer.text, m_inputText));
    QList<QUrl> remaining;
    for (const QUrl& url : std::as_const(m_attachments)) {
        if (!m_sentComposer.attachments.contains(url))
            remaining.append(url);
    }
    setAttachments(remaining);
}

void ChatComposerController::handleSendFailed()
{
    if (!m_viewModel || !m_viewModel->sendError())
        return;
    if (m_sendTaskRunning) {
        m_sendFailedWhileRunning = true; // the running task's outcome decides, see finishSendTask
        return;
    }
    if (!m_pendingTextSendSnapshot.isEmpty()) {
        if (m_inputText.trimmed().isEmpty())
            setInputText(m_pendingTextSendSnapshot);
        setPendingTextSendSnapshot(QString());
    }
    if (!m_pendingAttachmentSendCleanup.isEmpty()) {
        if (m_attachments.isEmpty())
            setAttachments(m_pendingAttachmentSendCleanup);
        m_pendingAttachmentSendCleanup.clear();
    }
    m_sentComposer = {};
    setSendInFlight(false);
    m_viewModel->abandonComposerClear();
}

bool ChatComposerController::isTemporaryPasteName(const QString& fileName)
{
    return fileName.startsWith(QLatin1String("kavo_paste_")) || fileName.startsWith(QLatin1String("kavo_quick_paste_"));
}

void ChatComposerController::removeTemporaryPasteFiles(const QList<QUrl>& urls)
{
    // A pasted image goes only when its name says so and this process wrote it into the private
    // temporary folder; a name alone proves nothing (a user's own file may be called that).
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && isTemporaryPasteName(url.fileName()))
            ComposerTemporaryFiles::shared().release(url);
    }
}
