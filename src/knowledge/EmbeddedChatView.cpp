#include "knowledge/EmbeddedChatView.h"

#include "app/BackendEndpointCalls.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerTemporaryFiles.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/AgentActivityRow.h"
#include "chat/transcript/ChatViewSupport.h"
#include "chat/transcript/FinishedReplyAnnouncer.h"
#include "chat/transcript/TranscriptScrollKeys.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/OwnedTask.h"
#include "text/MarkdownRenderCache.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// A send outlives the pane that started it: it belongs to the view model and tells the view,
// if it is still there, how it ended.
class EmbeddedChatSendRun : public QObject
{
public:
    EmbeddedChatSendRun(ChatViewModel* viewModel, QString text, EmbeddedChatView::Focus focus,
                        std::function<void(bool)> done)
        : QObject(viewModel)
    {
        QPointer<ChatViewModel> model(viewModel);
        m_task.start([this, model, text = std::move(text), focus = std::move(focus),
                      done = std::move(done)](CancelToken token) -> QCoro::Task<> {
            bool accepted = false;
            if (model) {
                QCoro::Task<bool> sending =
                    model->sendMessage(token, text, false, false, focus.knowledge, focus.vault, focus.results);
                accepted = co_await token.task(std::move(sending));
            }
            done(accepted);
            deleteLater();
        });
    }

private:
    OwnedTask m_task;
};

class EmbeddedChatStopRun : public QObject
{
public:
    explicit EmbeddedChatStopRun(ChatViewModel* viewModel)
        : QObject(viewModel)
    {
        QPointer<ChatViewModel> model(viewModel);
        m_task.start([this, model](CancelToken token) -> QCoro::Task<> {
            if (model) {
                QCoro::Task<> stopping = model->stopGenerationTask(token);
                co_await token.task(std::move(stopping));
            }
            deleteLater();
        });
    }

private:
    OwnedTask m_task;
};

const QString& embeddedChatNoisePhrase()
{
    static const QString phrase = QStringLiteral("recorded, not authoritative");
    return phrase;
}

} // namespace

EmbeddedChatView::EmbeddedChatView(ChatViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_renderCache(std::make_unique<MarkdownRenderCache>())
{
    setObjectName(QStringLiteral("EmbeddedChatView"));
    buildLayout();
    if (m_viewModel) {
        m_lastMessageCount = m_viewModel->messages().size();
        m_lastWorkingLine = m_viewModel->workingStatusLine();
        m_lastReplying = isReplying();
        auto transcriptChanged = [this] { refreshTranscript(); };
        connect(m_viewModel, &ChatViewModel::messagesChanged, this, transcriptChanged);
        connect(m_viewModel, &ChatViewModel::isTransitioningChanged, this, transcriptChanged);
        connect(m_viewModel, &ChatViewModel::sendButtonStateChanged, this, [this] {
            refreshTranscript();
            applyComposerInputs();
        });
        connect(m_viewModel, &ChatViewModel::isEditingChanged, this, &EmbeddedChatView::applyComposerInputs);
        connect(m_viewModel, &ChatViewModel::spinnerTextChanged, this, &EmbeddedChatView::refreshActivity);
        connect(m_viewModel, &ChatViewModel::backgroundWorkChanged, this, &EmbeddedChatView::refreshActivity);
        connect(m_viewModel, &ChatViewModel::sendErrorChanged, this, &EmbeddedChatView::refreshError);
        connect(m_viewModel, &ChatViewModel::composerClearTickChanged, this, &EmbeddedChatView::resetComposer);
        connect(m_viewModel, &ChatViewModel::scrollToEndWhenReadyChanged, this, &EmbeddedChatView::scrollToBottom);
    }
    refreshTranscript();
    refreshError();
    applyComposerInputs();
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { applyTheme(theme); });
}

EmbeddedChatView::~EmbeddedChatView() = default;

void EmbeddedChatView::buildLayout()
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("embeddedChatTranscript"));
    // The area around the replies is no stop of its own (its page keys work from the composer).
    m_scroll->setFocusPolicy(Qt::NoFocus);
    new FinishedReplyAnnouncer(m_viewModel, m_scroll);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(10, 0, 10, 8);
    m_rows->setSpacing(8);

    m_emptyPrompt = new QLabel(content);
    m_emptyPrompt->setObjectName(QStringLiteral("embeddedChatEmptyPrompt"));
    m_emptyPrompt->setTextFormat(Qt::PlainText);
    m_emptyPrompt->setWordWrap(true);
    m_emptyPrompt->setContentsMargins(14, 16, 14, 0);
    m_emptyPrompt->setFont(KavoFonts::callout(font()));
    m_rows->addWidget(m_emptyPrompt);

    m_activityRow = new AgentActivityRow(QString(), true, nullptr, content);
    m_activityRow->setObjectName(QStringLiteral("embeddedChatActivity"));
    m_activityRow->setFixedHeight(36);
    m_rows->addWidget(m_activityRow);

    m_anchor = new QWidget(content);
    m_anchor->setObjectName(QString::fromLatin1(bottomAnchorName));
    m_anchor->setFixedHeight(1);
    m_rows->addWidget(m_anchor);
    m_rows->addStretch(1);
    m_scroll->setWidget(content);
    stack->addWidget(m_scroll, 1);
    // Shown at its latest message, the transcript stays there while rows grow after the scroll
    // (a late wrap at the pane's own width); scrolled back by the user, it stays where it is.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (!m_placingAnchor)
            m_followsLatest = anchorAtBottom();
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (m_followsLatest)
            scrollToBottom();
    });

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("embeddedChatSendError"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(12, 4, 12, 4);
    m_errorLabel->setFont(KavoFonts::caption(font()));
    stack->addWidget(m_errorLabel);

    m_inputBar = new ChatInputBar(this);
    m_inputBar->setObjectName(QStringLiteral("embeddedChatInputBar"));
    // The pane sends text only, so it offers no attachments it could not send.
    if (m_inputBar->attachButton())
        m_inputBar->attachButton()->hide();
    connect(m_inputBar, &ChatInputBar::textChanged, this, [this](const QString& text) { m_inputText = text; });
    connect(m_inputBar, &ChatInputBar::attachmentsChanged, this, [this](const QList<QUrl>& urls) {
        for (const QUrl& url : urls)
            ComposerTemporaryFiles::shared().release(url);
        if (!urls.isEmpty())
            applyComposerInputs();
    });
    stack->addWidget(m_inputBar);
    // Keys the user moved out of the pane's chat (to the pane's list, say) stay there when a
    // reply ends.
    m_inputBar->keysHeldOutside = [this] { return ChatViewSupport::keysHeldOutside(this); };
    // The transcript is no stop of its own: its page keys work from the composer, as in the chat.
    new TranscriptScrollKeys(m_scroll, m_inputBar->textView()->textView());
    new TranscriptScrollKeys(m_scroll, m_inputBar);
    connect(m_inputBar, &ChatInputBar::textViewReplaced, this,
            [this](ChatTextView* field) { new TranscriptScrollKeys(m_scroll, field->textView()); });
}

void EmbeddedChatView::applyTheme(const KavoTheme& theme)
{
    setTextColor(m_emptyPrompt, theme.ink.secondary);
    setTextColor(m_errorLabel, theme.status.block);
    m_scroll->viewport()->setAutoFillBackground(false);
}

void EmbeddedChatView::setPlaceholder(const QString& placeholder)
{
    if (m_placeholder == placeholder)
        return;
    m_placeholder = placeholder;
    applyComposerInputs();
}

void EmbeddedChatView::setEmptyPrompt(const QString& prompt)
{
    m_emptyPromptText = prompt;
    m_emptyPrompt->setText(prompt);
}

void EmbeddedChatView::setFocusDictionaries(const Focus& focus)
{
    m_focus = focus;
}

void EmbeddedChatView::setInputText(const QString& text)
{
    m_inputText = text;
    applyComposerInputs();
}

QList<ChatMessage> EmbeddedChatView::visibleMessages(const QList<ChatMessage>& messages)
{
    QList<ChatMessage> visible;
    visible.reserve(messages.size());
    for (const ChatMessage& message : messages) {
        if (message.isHiddenFromTranscript())
            continue;
        const bool fromUser = message.isUser() && message.bubbleType == BubbleType::user;
        if (!fromUser || !message.text.toLower().contains(embeddedChatNoisePhrase())) {
            visible.append(message);
            continue;
        }
        const QString filtered = ChatMessage::displayTextFilteringNoise(message.text);
        if (filtered.isEmpty())
            continue;
        ChatMessage note(filtered, false, BubbleType::system, message.timestamp);
        note.imageURLs = message.imageURLs;
        note.fileAttachments = message.fileAttachments;
        note.messageIndex = message.messageIndex;
        note.isBtw = message.isBtw;
        note.kind = message.kind;
        visible.append(note.adoptingID(message));
    }
    return visible;
}

bool EmbeddedChatView::hasUserMessage(const QList<ChatMessage>& visible)
{
    return std::any_of(visible.cbegin(), visible.cend(), [](const ChatMessage& message) { return message.isUser(); });
}

bool EmbeddedChatView::isReplying() const
{
    return m_viewModel && m_viewModel->sendButtonState() == QLatin1String("stop");
}

QList<MessageBubble*> EmbeddedChatView::bubbles() const
{
    QList<MessageBubble*> ordered;
    for (int index = 0; index < m_rows->count(); ++index) {
        if (auto* bubble = qobject_cast<MessageBubble*>(m_rows->itemAt(index)->widget()))
            ordered.append(bubble);
    }
    return ordered;
}

void EmbeddedChatView::refreshTranscript()
{
    const QList<ChatMessage> all = m_viewModel ? m_viewModel->messages() : QList<ChatMessage>();
    const bool transitioning = m_viewModel && m_viewModel->isTransitioning();
    const QList<ChatMessage> visible = transitioning ? QList<ChatMessage>() : visibleMessages(all);
    const QList<ChatMessage> shownForPrompt = visibleMessages(all);
    m_emptyPrompt->setVisible(!transitioning && !hasUserMessage(shownForPrompt));

    std::optional<QUuid> lastAgentID;
    for (auto it = visible.crbegin(); it != visible.crend(); ++it) {
        if (!it->isUser()) {
            lastAgentID = it->id();
            break;
        }
    }
    const bool replying = isReplying();
    const QString threadID = m_viewModel ? m_viewModel->currentThreadID() : QString();

    QHash<QUuid, MessageBubble*> kept;
    int position = 1; // after the empty prompt
    for (const ChatMessage& message : visible) {
        MessageBubble::Fields fields;
        fields.message = message;
        fields.showThinkBubbles = true;
        fields.isLastAgentMessage = lastAgentID && *lastAgentID == message.id();
        fields.runIsActive = replying;
        fields.threadID = threadID;
        fields.animateArrival = false;
        fields.showsActionRow = false;
        fields.backend = m_viewModel ? m_viewModel->backend() : nullptr;
        fields.renderCache = m_renderCache.get();
        MessageBubble* bubble = m_bubbles.take(message.id());
        if (!bubble) {
            bubble = new MessageBubble(fields, m_rows->parentWidget());
        } else {
            const MessageBubble::Fields& before = bubble->fields();
            if (before.isLastAgentMessage == fields.isLastAgentMessage && before.runIsActive == fields.runIsActive
                && before.threadID == fields.threadID)
                bubble->setMessage(message);
            else
                bubble->setFields(fields);
        }
        if (m_rows->indexOf(bubble) != position) {
            m_rows->removeWidget(bubble);
            m_rows->insertWidget(position, bubble);
        }
        bubble->show();
        kept.insert(message.id(), bubble);
        ++position;
    }
    for (MessageBubble* gone : std::as_const(m_bubbles)) {
        m_rows->removeWidget(gone);
        gone->deleteLater();
    }
    m_bubbles = kept;
    refreshActivity();

    const qsizetype count = all.size();
    if (count != m_lastMessageCount || replying != m_lastReplying) {
        m_lastMessageCount = count;
        m_lastReplying = replying;
        scrollToBottom();
    }
}

void EmbeddedChatView::refreshActivity()
{
    const bool replying = isReplying();
    const QString line = m_viewModel ? m_viewModel->workingStatusLine() : QString();
    m_activityRow->setVisible(replying);
    if (m_activityRow->text() != line)
        m_activityRow->setText(line);
    if (line != m_lastWorkingLine) {
        m_lastWorkingLine = line;
        scrollToBottom();
    }
}

void EmbeddedChatView::refreshError()
{
    const QString error = m_viewModel ? m_viewModel->sendError().value_or(QString()) : QString();
    m_errorLabel->setText(error);
    m_errorLabel->setVisible(!error.isEmpty());
}

void EmbeddedChatView::applyComposerInputs()
{
    ChatInputBar::Inputs inputs;
    inputs.text = m_inputText;
    inputs.attachments = {};
    inputs.sendButtonState = m_viewModel ? m_viewModel->sendButtonState() : QStringLiteral("send");
    inputs.isEditing = m_viewModel && m_viewModel->isEditing();
    inputs.placeholder = m_placeholder;
    QPointer<EmbeddedChatView> self(this);
    inputs.onSend = [self] {
        if (self)
            self->send();
    };
    inputs.onStop = [self] {
        if (self)
            self->stop();
    };
    m_inputBar->apply(inputs);
}

void EmbeddedChatView::send()
{
    const QString rawText = m_inputText;
    const QString text = rawText.trimmed();
    if (text.isEmpty() || !m_viewModel)
        return;
    if (isReplying())
        return;
    if (m_sendInFlight)
        return;
    m_sendInFlight = true;
    if (m_sendsHeld) {
        m_heldSend = HeldSend{text, rawText, m_focus};
        return;
    }
    startSend(text, rawText, m_focus);
}

void EmbeddedChatView::setSendsHeld(bool held)
{
    m_sendsHeld = held;
    if (held || !m_heldSend)
        return;
    const HeldSend send = *std::exchange(m_heldSend, std::nullopt);
    if (!m_viewModel) {
        m_sendInFlight = false;
        return;
    }
    startSend(send.text, send.rawText, send.focus);
}

void EmbeddedChatView::startSend(const QString& text, const QString& rawText, const Focus& focus)
{
    QPointer<EmbeddedChatView> self(this);
    new EmbeddedChatSendRun(m_viewModel, text, focus, [self, rawText](bool accepted) {
        if (self)
            self->finishSend(accepted, rawText);
    });
}

void EmbeddedChatView::finishSend(bool accepted, const QString& rawText)
{
    m_sendInFlight = false;
    if (!accepted)
        return;
    // Only what was sent goes: text typed while the send was under way stays.
    if (m_inputText == rawText)
        m_inputText.clear();
    else if (m_inputText.startsWith(rawText))
        m_inputText = m_inputText.mid(rawText.size()).trimmed();
    applyComposerInputs();
}

void EmbeddedChatView::stop()
{
    if (m_viewModel)
        new EmbeddedChatStopRun(m_viewModel);
}

void EmbeddedChatView::resetComposer()
{
    m_heldSend.reset();
    m_inputText.clear();
    m_sendInFlight = false;
    applyComposerInputs();
}

void EmbeddedChatView::scrollToBottom()
{
    // After the layout took the new rows in.
    QPointer<EmbeddedChatView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_scroll)
            self->placeAnchorAtBottom();
    });
}

void EmbeddedChatView::placeAnchorAtBottom()
{
    const QScopedValueRollback placing(m_placingAnchor, true);
    m_scroll->widget()->adjustSize();
    m_scroll->ensureWidgetVisible(m_anchor, 0, 0);
    QScrollBar* bar = m_scroll->verticalScrollBar();
    bar->setValue(std::clamp(anchorBottomValue(), bar->minimum(), bar->maximum()));
    m_followsLatest = true;
}

int EmbeddedChatView::anchorBottomValue() const
{
    return m_anchor->geometry().bottom() - m_scroll->viewport()->height() + 1;
}

bool EmbeddedChatView::anchorAtBottom() const
{
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    return bar->value() >= std::min(anchorBottomValue(), bar->maximum()) - 2;
}
