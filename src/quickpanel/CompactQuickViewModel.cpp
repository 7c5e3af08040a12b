#include "quickpanel/CompactQuickViewModel.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/KavoNotifications.h"
#include "app/PendingWrites.h"
#include "chat/approvals/CapabilityEnableOffer.h"
#include "chat/approvals/GrantFolderOffer.h"
#include "chat/approvals/GrantOfferPayload.h"
#include "chat/composer/ComposerDraftStore.h"
#include "chat/composer/ComposerSendPaths.h"
#include "chat/engine/WebUnlockOffer.h"
#include "platform/Notifications.h"
#include "platform/PrivateTemp.h"
#include "platform/SpeechRecognizer.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/QuickPanelAudioRecorder.h"
#include "quickpanel/QuickPanelRecents.h"
#include "quickpanel/QuickPanelTexts.h"
#include "voice/VoiceInputManager.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <utility>

CompactQuickViewModel::CompactQuickViewModel(BackendEndpoint* backend, AppState* appState,
                                             CompactPanelFocusTrigger* focusTrigger, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_appState(appState)
    , m_focusTrigger(focusTrigger)
    , m_apiSession(makeLoopbackSession(this))
    , m_clock([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; })
    , m_audioRecorder(QuickPanelAudioRecorder::makeDefault())
{
    if (m_backend)
        observeEndpointConnection(m_backend, this, [this] { backendConnectionChanged(); });
    if (m_focusTrigger) {
        connect(m_focusTrigger, &CompactPanelFocusTrigger::showCountChanged, this, &CompactQuickViewModel::panelShown);
        connect(m_focusTrigger, &CompactPanelFocusTrigger::pendingPromptChanged, this,
                &CompactQuickViewModel::consumePendingPrompt);
    }
    Notifications::addObserver(KavoNotification::quickPanelWillOrderOut, this,
                               [this](const Notification&) { panelWillOrderOut(); });
    m_observedThreadID = storedQuickThreadID();
    UserDefaults::standard().observe(threadIDKey, this, [this] {
        const QString stored = storedQuickThreadID();
        if (stored == m_observedThreadID)
            return;
        m_observedThreadID = stored;
        if (m_voiceManager)
            m_voiceManager->stopListening();
        touch();
    });
    installDictation();
    auto* elapsedTimer = new QTimer(this);
    elapsedTimer->setInterval(1000);
    elapsedTimer->setTimerType(Qt::PreciseTimer);
    connect(elapsedTimer, &QTimer::timeout, this, &CompactQuickViewModel::refreshRecordingElapsed);
    elapsedTimer->start();
}

CompactQuickViewModel::~CompactQuickViewModel()
{
    if (m_audioRecorder)
        m_audioRecorder->cancel();
}

void CompactQuickViewModel::setAudioRecorder(std::unique_ptr<QuickPanelAudioRecorder> recorder)
{
    if (m_audioRecorder)
        m_audioRecorder->cancel();
    m_audioRecorder = std::move(recorder);
}

void CompactQuickViewModel::touch()
{
    syncKeptText();
    if (m_text != m_toldText) {
        m_toldText = m_text;
        emit textChanged();
    }
    emit stateChanged();
}

void CompactQuickViewModel::keepUnsentText()
{
    m_keepsUnsentText = true;
    // The text is on its way to the file from the moment it changes; the store's writer registers
    // that write with the quit itself. What a failed one loses is named here.
    PendingWrites::shared().add(this, {{}, {}, [this] { return ComposerDraftStore::shared().lastWriteFailed() && !QStringView(m_text).trimmed().isEmpty(); },
                                       [this] { return QStringView(m_text).trimmed().isEmpty() ? QStringList() : QStringList{tr("your message in the quick panel")}; }});
    touch();
}

void CompactQuickViewModel::syncKeptText()
{
    if (!m_keepsUnsentText)
        return;
    const QString thread = currentQuickThreadID();
    ComposerDraftStore& store = ComposerDraftStore::shared();
    if (thread != m_keptTextThread) {
        // What the field holds now belongs to the quick thread in use.
        store.setText(ComposerDraftStore::quickPanelKey, m_keptTextThread, QString());
        const bool firstOfThisRun = m_keptTextThread.isEmpty();
        m_keptTextThread = thread;
        if (m_text.isEmpty())
            m_text = store.text(ComposerDraftStore::quickPanelKey, thread);
        // Each launch starts a new quick thread: text an earlier run kept under its own comes along.
        const QStringList kept = firstOfThisRun && m_text.isEmpty() ? store.threads(ComposerDraftStore::quickPanelKey)
                                                                    : QStringList();
        for (const QString& earlier : kept) {
            if (earlier == thread)
                continue;
            m_text = store.text(ComposerDraftStore::quickPanelKey, earlier);
            store.setText(ComposerDraftStore::quickPanelKey, earlier, QString());
            break;
        }
    }
    // What is typed after "/new" is kept without the command, which is never a draft of its own.
    const QString kept = m_newThreadCommand.isEmpty() ? m_text : ComposerSendPaths::composerTextAfterSent(m_newThreadCommand, m_text);
    store.setText(ComposerDraftStore::quickPanelKey, thread, kept);
}

void CompactQuickViewModel::bumpAutoScroll()
{
    ++m_autoScrollTick;
    emit autoScrollRequested();
}

void CompactQuickViewModel::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    touch();
}

void CompactQuickViewModel::setConnectionStatus(const QString& status)
{
    if (m_connectionStatus == status)
        return;
    m_connectionStatus = status;
    touch();
}

void CompactQuickViewModel::setSelectedCaptureProjectID(const QString& id)
{
    if (m_selectedCaptureProjectID == id)
        return;
    m_selectedCaptureProjectID = id;
    touch();
}

// ---- Derived ---------------------------------------------------------------------------

QString CompactQuickViewModel::storedQuickThreadID() const
{
    return UserDefaults::standard().stringValue(threadIDKey);
}

QString CompactQuickViewModel::currentQuickThreadID() const
{
    const QString stored = storedQuickThreadID().trimmed();
    return stored.isEmpty() ? fallbackThreadID : stored;
}

bool CompactQuickViewModel::hasBackendURL() const
{
    return m_backend && baseURLOf(m_backend).has_value();
}

bool CompactQuickViewModel::canSend() const
{
    return (!QStringView(m_text).trimmed().isEmpty() || !m_attachmentURLs.isEmpty()) && !m_isSending;
}

bool CompactQuickViewModel::canCapture() const
{
    return (!QStringView(m_text).trimmed().isEmpty() || !m_attachmentURLs.isEmpty()) && !m_isCapturing && !m_isSending;
}

bool CompactQuickViewModel::showsTranscript() const
{
    if (m_agentRunActive)
        return true;
    for (const QuickPanelMessage& message : m_messages) {
        if (!message.isUser)
            return true;
    }
    return false;
}

QString CompactQuickViewModel::activityStatusDisplay() const
{
    const QString trimmed = m_activityStatus.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    return m_agentRunActive ? QuickPanelTexts::thinking : QString();
}

QString CompactQuickViewModel::connectionStatusDisplay() const
{
    return QuickPanelTexts::connectionStatusDisplay(m_connectionStatus);
}

bool CompactQuickViewModel::showToolBubblesInChat() const
{
    return UserDefaults::standard().boolValue(QStringLiteral("kavo_show_tool_bubbles_in_chat"), true);
}

QStringList CompactQuickViewModel::repliesSinceLastUserMessage() const
{
    QStringList replies;
    for (qsizetype i = m_messages.size() - 1; i >= 0 && !m_messages.at(i).isUser; --i) {
        const QuickPanelMessage& message = m_messages.at(i);
        if (message.isAgentText() || message.bubbleType == QuickPanelMessage::BubbleType::error)
            replies.prepend(message.text);
    }
    return replies;
}

QList<QuickPanelMessage> CompactQuickViewModel::visibleQuickMessages() const
{
    if (showToolBubblesInChat())
        return m_messages;
    QList<QuickPanelMessage> visible;
    for (const QuickPanelMessage& message : m_messages) {
        bool shown = !message.isToolRow() || message.toolSuccess == false;
        if (!shown) {
            const QString name = message.toolName.value_or(QString()).trimmed();
            shown = CapabilityEnableOffer::isOfferMessage(message.toolName, message.text)
                    || (message.toolName == QStringLiteral("read_webpage") && !message.toolSuccess)
                    || WebUnlockOffer::parse(message.toolName, message.text).has_value()
                    || (GrantFolderOffer::toolNames().contains(name) && GrantFolderOffer::parse(message.text).has_value())
                    || (GrantOfferPayload::toolNames().contains(name) && GrantOfferPayload::parse(message.text).has_value());
        }
        if (shown)
            visible.append(message);
    }
    return visible;
}

QString CompactQuickViewModel::streamKey() const
{
    return endpointAddressKey(m_backend.data());
}

std::optional<BackendConnection> CompactQuickViewModel::currentConnection() const
{
    return connectionNow(m_backend.data());
}

// ---- Lifecycle ---------------------------------------------------------------------------

void CompactQuickViewModel::startActionTask(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_actionTasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    m_actionTasks.push_back(std::make_unique<OwnedTask>());
    m_actionTasks.back()->start(std::move(body));
}

void CompactQuickViewModel::appear()
{
    if (m_onScreen)
        return;
    m_onScreen = true;
    m_voiceManager->loadPreferences(m_backend);
    m_streamKey = streamKey();
    ensureQuickThread();
    requestComposerFocus();
    startQuickStream();
    startQuickThreadRotation();
    startActionTask([this](CancelToken token) { return loadQuickHistory(token); });
    startActionTask([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> resolving = resolveQuickFolderID(token);
        co_await token.task(std::move(resolving));
    });
    startActionTask([this](CancelToken token) { return loadCaptureProjects(token); });
    startActionTask([this](CancelToken token) { return postQuickPanelRecents(token); });
    consumePendingPrompt();
    touch();
}

void CompactQuickViewModel::disappear()
{
    if (!m_onScreen)
        return;
    m_onScreen = false;
    stopRecordingAndDictation();
    m_isSending = false;
    m_sendWhenDone = false;
    m_pendingSendTextSnapshot.clear();
    m_pendingSendAttachmentURLs.clear();
    m_awaitingSendComposerClear = false;
    m_agentRunActive = false;
    m_ignoreChunks = false;
    m_meshSendTask.cancel();
    m_meshSendRunning = false;
    m_streamTask.cancel();
    m_rotationTask.cancel();
    m_quickOrganizationTask.cancel();
    m_organizationRunning = false;
    m_quickFolderResolveTask.cancel();
    if (m_folderResolveRunning) {
        m_folderResolveRunning = false;
        m_folderResolveResult.reset();
        emit quickFolderResolved();
    }
    touch();
}

void CompactQuickViewModel::panelShown()
{
    ensureQuickThread();
    consumePendingPrompt();
    requestComposerFocus();
    startActionTask([this](CancelToken token) { return loadQuickHistory(token); });
    startActionTask([this](CancelToken token) { return loadCaptureProjects(token); });
    touch();
}

void CompactQuickViewModel::panelWillOrderOut()
{
    stopRecordingAndDictation();
    m_meshSendTask.cancel();
}

void CompactQuickViewModel::backendConnectionChanged()
{
    const QString key = streamKey();
    if (key == m_streamKey)
        return;
    m_streamKey = key;
    // The backend stopped or was replaced under a running reply: no event will end it.
    if (m_agentRunActive)
        keepCutOffReply();
    if (m_onScreen) {
        restartQuickStream();
        m_voiceManager->loadPreferences(m_backend);
    }
    touch();
}

// ---- Composer and attachments -------------------------------------------------------------

void CompactQuickViewModel::requestComposerFocus()
{
    QTimer::singleShot(50, this, [this] {
        ++m_composerFocusGeneration;
        emit composerFocusRequested();
    });
}

void CompactQuickViewModel::consumePendingPrompt()
{
    if (!m_focusTrigger || !m_focusTrigger->pendingPrompt())
        return;
    const QString prompt = m_focusTrigger->pendingPrompt()->trimmed();
    m_focusTrigger->setPendingPrompt(std::nullopt);
    if (prompt.isEmpty())
        return;
    setText(prompt);
    requestComposerFocus();
}

void CompactQuickViewModel::appendAttachments(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    m_attachmentURLs.append(urls);
    QuickPanelRecents::noteUsed(urls);
    touch();
}

void CompactQuickViewModel::adoptOwnedFile(const QUrl& url)
{
    if (url.isLocalFile() && PrivateTemp::isInside(url.toLocalFile()))
        m_ownedFiles.append(url);
}

void CompactQuickViewModel::removeAttachment(const QUrl& url)
{
    m_attachmentURLs.removeAll(url);
    // Only a file the panel wrote itself into the private folder goes with its tile; a file the
    // user attached from their own folders is never deleted.
    if (m_ownedFiles.removeAll(url) > 0 && PrivateTemp::isInside(url.toLocalFile()))
        QFile::remove(url.toLocalFile());
    touch();
}

void CompactQuickViewModel::handleDroppedURLs(const QList<QUrl>& urls)
{
    QList<QUrl> files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url);
    }
    if (files.isEmpty()) {
        setConnectionStatus(QStringLiteral("Could not read dropped file \u2014 drop on the transcript or empty space in the "
                                           "panel (not only the text field)."));
        return;
    }
    appendAttachments(files);
}

void CompactQuickViewModel::send()
{
    startActionTask([this](CancelToken token) { return sendQuickMessage(token); });
}

void CompactQuickViewModel::capture()
{
    startActionTask([this](CancelToken token) { return quickCapture(token, std::nullopt); });
}

// ---- Composer protocol ---------------------------------------------------------------------

void CompactQuickViewModel::beginPendingSend(const QString& text, const QList<QUrl>& attachments)
{
    m_pendingSendTextSnapshot = text;
    m_pendingSendAttachmentURLs = attachments;
    m_awaitingSendComposerClear = true;
    int users = 0;
    for (const QuickPanelMessage& message : m_messages)
        users += message.isUser ? 1 : 0;
    m_quickSendExpectedUserMessageCount = users + 1;
}

void CompactQuickViewModel::clearComposerAfterConfirmedSend()
{
    // Only what was sent leaves the composer: words typed or files added while the send was in
    // flight stay for the next message.
    m_text = ComposerSendPaths::composerTextAfterSent(m_pendingSendTextSnapshot, m_text);
    for (const QUrl& sent : std::as_const(m_pendingSendAttachmentURLs))
        m_attachmentURLs.removeOne(sent);
    m_pendingSendTextSnapshot.clear();
    m_pendingSendAttachmentURLs.clear();
    m_awaitingSendComposerClear = false;
    m_quickSendExpectedUserMessageCount = 0;
    m_isSending = false;
    touch();
    sendWhatWaits();
}

void CompactQuickViewModel::sendWhatWaits()
{
    if (!std::exchange(m_sendWhenDone, false))
        return;
    if (m_connectionStatus == QuickPanelTexts::sendsWhenDone)
        m_connectionStatus.clear();
    if (QStringView(m_text).trimmed().isEmpty() && m_attachmentURLs.isEmpty()) {
        touch();
        return;
    }
    send();
}

void CompactQuickViewModel::restoreComposerAfterFailedSend()
{
    const QString textSnapshot = m_pendingSendTextSnapshot;
    const QList<QUrl> fileSnapshot = m_pendingSendAttachmentURLs;
    m_pendingSendTextSnapshot.clear();
    m_pendingSendAttachmentURLs.clear();
    m_awaitingSendComposerClear = false;
    m_quickSendExpectedUserMessageCount = 0;
    m_isSending = false;
    // What waited behind a failed send stays in the field with the failure; nothing goes by itself.
    m_sendWhenDone = false;
    if (QStringView(m_text).trimmed().isEmpty() && !textSnapshot.isEmpty())
        m_text = textSnapshot;
    if (m_attachmentURLs.isEmpty() && !fileSnapshot.isEmpty())
        m_attachmentURLs = fileSnapshot;
    touch();
}

void CompactQuickViewModel::clearComposerIfSendConfirmed()
{
    if (!m_awaitingSendComposerClear || m_quickSendExpectedUserMessageCount < 1)
        return;
    int users = 0;
    for (const QuickPanelMessage& message : m_messages)
        users += message.isUser ? 1 : 0;
    if (users >= m_quickSendExpectedUserMessageCount)
        clearComposerAfterConfirmedSend();
}

void CompactQuickViewModel::resetRunState()
{
    m_agentRunActive = false;
    m_ignoreChunks = false;
}

// ---- Dictation and voice notes ---------------------------------------------------------------

void CompactQuickViewModel::installDictation()
{
    m_voiceManager = new VoiceInputManager(this);
    m_voiceManager->threadIDProvider = [this] { return currentQuickThreadID(); };
    m_voiceManager->onTranscript = [this](const QString& text) {
        setText(VoiceInputManager::composeDictatedText(m_textBeforeDictation, text));
    };
    m_voiceManager->onAutoSend = [this](const QString& text) {
        setText(VoiceInputManager::composeDictatedText(m_textBeforeDictation, text));
        m_textBeforeDictation.clear();
        send();
    };
    m_voiceManager->onFailure = [this](const QString& message) {
        if (!message.isEmpty())
            setConnectionStatus(message);
    };
    connect(m_voiceManager, &VoiceInputManager::stateChanged, this, [this] {
        const bool listening = m_voiceManager->state() == VoiceInputManager::VoiceState::listening;
        if (listening)
            m_textBeforeDictation = m_text;
        if (m_appState)
            m_appState->isVoiceActive = listening;
        touch();
    });
}

void CompactQuickViewModel::toggleDictation()
{
    if (!hasBackendURL()) {
        setConnectionStatus(QuickPanelTexts::backendUnavailable);
        return;
    }
    if (m_isRecordingAudio || (m_audioRecorder && m_audioRecorder->isRecording())) {
        if (m_audioRecorder)
            m_audioRecorder->cancel();
        m_isRecordingAudio = false;
        m_recordingStartedAt.reset();
        m_recordingElapsedText.clear();
    }
    if (const std::optional<QString> problem = m_voiceManager->permissionProblem()) {
        setConnectionStatus(*problem);
        return;
    }
    setConnectionStatus(QString());
    switch (m_voiceManager->state()) {
    case VoiceInputManager::VoiceState::listening:
        m_voiceManager->finishListening();
        break;
    case VoiceInputManager::VoiceState::processing:
        m_voiceManager->stopListening();
        break;
    case VoiceInputManager::VoiceState::idle:
        if (m_voiceManager->recognizer() && m_voiceManager->recognizer()->isAvailable())
            m_voiceManager->startListening();
        else
            setConnectionStatus(QStringLiteral("Speech recognition unavailable for this system or locale"));
        break;
    }
    touch();
}

void CompactQuickViewModel::toggleVoiceNote()
{
    if (!hasBackendURL()) {
        setConnectionStatus(QuickPanelTexts::backendUnavailable);
        return;
    }
    if (!m_audioRecorder)
        return;
    if (m_isRecordingAudio) {
        m_audioRecorder->stop([self = QPointer(this)](std::optional<QUrl> file) {
            if (!self) {
                if (file)
                    QFile::remove(file->toLocalFile());
                return;
            }
            if (file) {
                self->adoptOwnedFile(*file);
                self->m_attachmentURLs.append(*file);
                self->m_connectionStatus.clear();
            } else {
                self->m_connectionStatus = QStringLiteral("Recording was empty");
            }
            self->touch();
        });
        m_isRecordingAudio = false;
        m_recordingStartedAt.reset();
        m_recordingElapsedText.clear();
        touch();
        return;
    }
    m_voiceManager->stopListening();
    m_connectionStatus.clear();
    if (const std::optional<QString> problem = m_audioRecorder->start()) {
        m_connectionStatus = *problem;
    } else {
        m_isRecordingAudio = true;
        m_recordingStartedAt = now();
        m_recordingElapsedText = QStringLiteral("0:00");
    }
    touch();
}

void CompactQuickViewModel::stopRecordingAndDictation()
{
    if (m_isRecordingAudio || (m_audioRecorder && m_audioRecorder->isRecording())) {
        if (m_audioRecorder)
            m_audioRecorder->cancel();
        m_isRecordingAudio = false;
        m_recordingStartedAt.reset();
        m_recordingElapsedText.clear();
        touch();
    }
    if (m_voiceManager)
        m_voiceManager->stopListening();
}

void CompactQuickViewModel::refreshRecordingElapsed()
{
    if (!m_isRecordingAudio || !m_recordingStartedAt)
        return;
    const int seconds = int(std::floor(std::max(0.0, now() - *m_recordingStartedAt)));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d:%02d", seconds / 60, seconds % 60);
    const QString elapsed = QString::fromLatin1(buffer);
    if (elapsed == m_recordingElapsedText)
        return;
    m_recordingElapsedText = elapsed;
    touch();
}
