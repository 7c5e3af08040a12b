#include "chat/transcript/ChatView.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/DialogFolderGrantPrompter.h"
#include "chat/bubbles/ChatPluggedViews.h"
#include "chat/bubbles/MessageBubbleRowActions.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerAuraModifier.h"
#include "chat/composer/DropTextView.h"
#include "chat/composer/HeroComposerLayout.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatActivityRow.h"
#include "chat/transcript/ChatEmptyState.h"
#include "chat/transcript/ChatFindBar.h"
#include "chat/transcript/ChatFindController.h"
#include "chat/transcript/ChatHintRotation.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatStripController.h"
#include "chat/transcript/ChatTailPinning.h"
#include "chat/transcript/ChatTranscriptRowContent.h"
#include "chat/transcript/ChatViewPreferenceProbe.h"
#include "chat/transcript/FinishedReplyAnnouncer.h"
#include "chat/transcript/ImageViewerWindowController.h"
#include "chat/transcript/KnowledgeNudgeRow.h"
#include "chat/transcript/NoModelConfiguredOverlay.h"
#include "chat/transcript/SaveToVault.h"
#include "chat/transcript/StarterTapHandler.h"
#include "chat/transcript/TranscriptScrollKeys.h"
#include "chat/transcript/TurnStatusStrips.h"
#include "design/CanvasInspectorCover.h"
#include "design/EffectiveAppearance.h"
#include "design/FocusInView.h"
#include "design/ImageViewerWindowContent.h"
#include "design/PaperBackground.h"
#include "design/RestingOpacityEffect.h"
#include "design/ThemeLookup.h"
#include "design/TopControlsClearanceSpacer.h"
#include "design/WorkspacePathBar.h"
#include "platform/AccessibleCover.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "platform/WallClock.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMargins>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// The composer's inset from the transcript's sides.
constexpr int kChatViewComposerInset = 12;
// The least the composer's text field keeps when the composer narrows beside a floating pane.
constexpr int kChatViewLeastFieldWidth = 80;

const QStringList& heroSuggestions()
{
    static const QStringList suggestions{QStringLiteral("Catch me up on today"),
                                         QStringLiteral("Help me think something through"),
                                         QStringLiteral("Find something in my notes")};
    return suggestions;
}

// Files a "/note" in the vault; the outcome shows in the send-error line.
QCoro::Task<bool> captureNote(CancelToken token, BackendEndpointRef backend, QPointer<ChatViewModel> model,
                              QString threadID, QString note, QList<QUrl> files, QList<QUrl> folders)
{
    QStringList folderPaths;
    for (const QUrl& folder : folders)
        folderPaths.append(folder.toLocalFile());
    const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    QCoro::Task<NoteCaptureResult> save = SaveToVault::saveNoteToVault(token, backend, threadID, note, files, folderPaths, session);
    const NoteCaptureResult result = co_await token.task(std::move(save));
    if (model) {
        if (result.saved)
            model->setSendError(std::nullopt);
        else
            model->setSendError(result.error.value_or(QStringLiteral("Could not save note to Vault.")));
    }
    co_return result.saved;
}

} // namespace

ChatViewModel* ChatView::viewModel() const
{
    return m_viewModel;
}

ChatView::ChatView(BackendEndpoint* backend, const QString& threadID, ChatViewModel* viewModel, AppState* appState,
                   QWidget* parent)
    : QWidget(parent), m_backend(backend), m_threadID(threadID), m_viewModel(viewModel), m_appState(appState)
{
    Q_ASSERT(viewModel);
    setObjectName(QStringLiteral("ChatView"));
    m_seenViewModelThread = viewModel->currentThreadID();
    buildControllers();
    buildWidgets();
    buildShortcuts();
    connectChangeHandlers();
    updateLayoutDependents();
    updateMainArea();
    updateOverlay();
}

ChatView::~ChatView()
{
    if (m_appeared)
        handleDisappear();
}

// ---- Decisions ------------------------------------------------------------------------------

int ChatView::visibleNonUserMessageCount(const QList<ChatMessage>& messages)
{
    int count = 0;
    for (const ChatMessage& message : messages) {
        if (message.isHiddenFromTranscript())
            continue;
        const std::optional<ChatMessage> shown = ChatMessageList::normalizedForDisplay(message);
        if (shown && !shown->isUser())
            ++count;
    }
    return count;
}

bool ChatView::hasVisibleUserMessage(const QList<ChatMessage>& messages)
{
    return ChatMessageList::hasVisibleUserMessage(messages);
}

bool ChatView::showsHeroComposer(KavoLayout layout, const QList<ChatMessage>& messages, bool isEditing)
{
    return layout == KavoLayout::Modern && visibleNonUserMessageCount(messages) < 2 && !hasVisibleUserMessage(messages)
        && !isEditing;
}

bool ChatView::showsHeroComposer() const
{
    return m_viewModel && showsHeroComposer(layout(), m_viewModel->messages(), m_viewModel->isEditing());
}

MotionAnimation ChatView::motionAnimation(const QString& rawMotionPreference, bool reduceMotion)
{
    if (rawMotionPreference == QLatin1String("calm") || reduceMotion)
        return MotionAnimation::linear(0.08);
    if (rawMotionPreference == QLatin1String("vivid"))
        return MotionAnimation::spring(0.425, 0.95);
    return MotionAnimation::spring(0.34, 1.0);
}

QString ChatView::grantedFolderRetryMessage(const QString& path, const QString& homePath)
{
    QString shown = path;
    const QString home = QDir::cleanPath(homePath);
    if (!home.isEmpty() && home != QLatin1String("/")) {
        if (path == home || path == home + QLatin1Char('/'))
            shown = QStringLiteral("~");
        else if (path.startsWith(home + QLatin1Char('/')))
            shown = QStringLiteral("~") + path.mid(home.size());
    }
    return QStringLiteral("I've granted access to ") + shown + QStringLiteral(". Please try that again.");
}

ChatView::Background ChatView::backgroundKind(KavoLayout layout, bool usesSurfaceTokens)
{
    if (layout == KavoLayout::Modern)
        return Background::None;
    return usesSurfaceTokens ? Background::Paper : Background::Plain;
}

ChatView::Background ChatView::currentBackground() const
{
    return backgroundKind(layout(), ThemeLookup::currentTheme().usesSurfaceTokens);
}

KavoLayout ChatView::layout() const
{
    return KavoLayoutEnvironment::layout(this);
}

// ---- Structure ------------------------------------------------------------------------------

void ChatView::buildControllers()
{
    m_stripController = new ChatStripController(m_viewModel, m_backend, m_appState, this);
    m_stripController->setThreadID(m_threadID);
    // A study target (from a bubble or the nudge) opens the study sheet; closing it clears the target
    // (at once when no sheet is plugged in).
    connect(m_stripController, &ChatStripController::studyAttachmentTargetChanged, this, [this] {
        const std::optional<StudyAttachmentTarget> target = m_stripController->studyAttachmentTarget();
        if (!target)
            return;
        QPointer<ChatStripController> strip = m_stripController;
        const StudyAttachmentTarget studied = *target;
        ChatPluggedViews::presentStudyAttachmentSheet(
            this, studied, m_viewModel,
            [strip, studied](const StudyAttachmentCompletion& completion) {
                if (strip)
                    strip->handleStudyCompletion(completion, studied);
            },
            [strip] {
                if (strip && strip->studyAttachmentTarget())
                    strip->closeStudySheet();
            });
    });

    m_composer = new ChatComposerController(m_viewModel, m_threadID, this);
    m_composer->setAppState(m_appState);
    BackendEndpointRef backend = m_backend;
    QPointer<ChatViewModel> model = m_viewModel;
    const QString threadID = m_threadID;
    m_composer->setNoteCapture([backend, model, threadID](CancelToken token, QString note, QList<QUrl> files, QList<QUrl> folders) {
        return captureNote(std::move(token), backend, model, threadID, std::move(note), std::move(files), std::move(folders));
    });

    m_probe = new ChatViewPreferenceProbe(m_backend, this);

    StarterTapHandler::Composer starterComposer;
    starterComposer.attachments = [this] { return m_composer->attachments(); };
    starterComposer.fill = [this](const QString& text) {
        m_composer->setInputText(text);
        m_composer->requestInputFocus();
    };
    starterComposer.attach = [this](const QUrl& url) {
        QList<QUrl> attachments = m_composer->attachments();
        if (!attachments.contains(url))
            attachments.append(url);
        m_composer->setAttachments(attachments);
    };
    starterComposer.send = [this] { m_composer->sendComposerMessage(); };
    starterComposer.imageAttachmentsBlockedReason = [this] { return m_probe->exoImageAttachmentsBlockedReason(); };
    m_starters = new StarterTapHandler(m_viewModel, std::move(starterComposer), this);
    m_starters->setBackend(m_backend);
    m_starters->setDialogParent(this);
    m_starters->setFolderGrantPrompter(new DialogFolderGrantPrompter(this, this));
}

void ChatView::buildWidgets()
{
    m_paper = new PaperBackground(this);
    m_paper->lower();
    m_paper->hide();

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("ChatViewContent"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_pathBar = new WorkspacePathBar(UserDefaults::standard(), m_content);
    m_column->addWidget(m_pathBar);

    m_strips = new TurnStatusStrips(m_stripController, m_content);
    m_column->addWidget(m_strips);

    m_mainArea = new QStackedWidget(m_content);
    m_column->addWidget(m_mainArea, 1);

    buildTranscript();

    // The transcript keeps clear of the modern canvas's top control row by its own top margin; the
    // bars above it need this spacer, or the row would lie over their buttons.
    m_topClearance = new TopControlsClearanceSpacer(m_content);
    m_column->insertWidget(0, m_topClearance);
    m_topClearance->watch(m_findBar);
    m_topClearance->watch(m_pathBar);
    m_topClearance->watch(m_strips);

    m_overlay = new NoModelConfiguredOverlay(this);
    m_overlay->hide();
    // Shown, it hides the chat from a screen reader and from Tab as from sight.
    AccessibleCover::setCovering(m_overlay, true);
}

void ChatView::buildTranscript()
{
    m_transcriptPage = new QWidget(m_mainArea);
    auto* page = new QVBoxLayout(m_transcriptPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_list = new ChatMessageList(m_viewModel, m_transcriptPage);
    page->addWidget(m_list, 1);
    m_list->viewport()->installEventFilter(this);
    new FinishedReplyAnnouncer(m_viewModel, m_list);
    // Tab through a reply's buttons scrolls the transcript to each.
    keepFocusInView(m_list);

    // The find bar shows the transcript's own find state.
    m_findBar = new ChatFindBar(m_list, m_content);
    m_column->insertWidget(0, m_findBar);

    // The empty state is built when the transcript first shows: the hero stands in for it in a
    // new chat of the modern layout.
    m_transcriptPage->installEventFilter(this);

    m_nudge = new KnowledgeNudgeRow(m_stripController);
    m_list->setKnowledgeNudgeWidget(m_nudge);

    m_activity = new ChatActivityRow(m_viewModel);
    m_activity->setThreadID(m_threadID);
    m_activity->setCommands(m_appState ? m_appState->commands() : nullptr);
    m_list->setActivityRowWidget(m_activity);

    installRowFactory();

    auto* bottom = new QWidget(m_transcriptPage);
    m_bottomSlot = new QVBoxLayout(bottom);
    m_bottomSlot->setContentsMargins(kChatViewComposerInset, 6, kChatViewComposerInset, 10);
    m_bottomSlot->setSpacing(0);
    page->addWidget(bottom);
    m_mainArea->addWidget(m_transcriptPage);

    m_bar = new ChatInputBar(bottom);
    m_bottomSlot->addWidget(m_bar);
    new TranscriptScrollKeys(m_list, m_bar->textView()->textView());
    new TranscriptScrollKeys(m_list, m_bar);
    connect(m_bar, &ChatInputBar::textViewReplaced, this,
            [this](ChatTextView* field) {
                new TranscriptScrollKeys(m_list, field->textView());
                fitHeroComposerLeastWidth();
            });
    // The transcript's rule for where the keys are holds for the fresh field after a reply too.
    m_bar->keysHeldOutside = [list = QPointer<ChatMessageList>(m_list)] {
        return list && list->tailPinning()->keysHeldOutside && list->tailPinning()->keysHeldOutside();
    };
    m_composer->bind(m_bar);

    m_heroSlotWidget = new QWidget();
    m_heroSlot = new QVBoxLayout(m_heroSlotWidget);
    m_heroSlot->setContentsMargins(0, 0, 0, 0);
    QPointer<ChatComposerController> composer = m_composer;
    m_hero = new HeroComposerLayout(HeroComposerLayout::heroGreeting(WallClock::shared().now()), heroSuggestions(),
                                    [composer](const QString& suggestion) {
                                        if (!composer)
                                            return;
                                        composer->setInputText(suggestion);
                                        composer->requestInputFocus();
                                    },
                                    m_heroSlotWidget, m_mainArea);
    m_mainArea->addWidget(m_hero);
    // An empty conversation can stay open for hours: its greeting follows the time of day.
    connect(&WallClock::shared(), &WallClock::minuteChanged, m_hero, [hero = m_hero](const QDateTime& now) {
        hero->greetingLabel()->setText(HeroComposerLayout::heroGreeting(now));
    });
    m_mainArea->setCurrentWidget(m_transcriptPage);
}

void ChatView::installRowFactory()
{
    MessageBubble::Fields base;
    const QPointer<AppState> hub = m_appState;
    base.commands = hub ? hub->commands() : nullptr;
    base.onShowMemoryAtlas = [hub] {
        if (hub)
            hub->setMemoryAtlasPresented(true);
    };
    base.onVaultLibrarySearch = [hub](const QString& noteID, const std::optional<QString>& projectID) {
        if (hub)
            hub->requestVaultLibrarySearch(noteID, projectID);
    };
    base.backend = m_backend;
    base.renderCache = m_list->renderCache();
    base.threadID = m_threadID;

    MessageBubbleRowActions* actions = m_list->rowActions();
    QPointer<ChatView> self(this);
    actions->onBranchRequested = [self](int index) {
        if (self && self->onBranchRequested)
            self->onBranchRequested(index);
    };
    actions->onOpenResultsProject = [self](const QString& projectID) {
        if (self && self->onOpenResultsProject)
            self->onOpenResultsProject(projectID);
    };
    actions->setImageViewerContent = [self](const ImageViewerContent& content) {
        if (!self)
            return;
        if (self->onImageViewerContent) {
            self->onImageViewerContent(content);
            return;
        }
        const QString token = self->m_backend ? endpointAuthToken(self->m_backend) : QString();
        const std::optional<QUrl> baseURL = self->m_backend ? baseURLOf(self->m_backend) : std::nullopt;
        ImageViewerWindowController::present(content, token, baseURL, {});
    };
    actions->setStudyAttachmentTarget = [self](const StudyAttachmentTarget& target) {
        if (self)
            self->m_stripController->beginStudyFromNudge(target);
    };
    m_list->setRowContentFactory(ChatTranscriptRowContent::factory(base, actions, [self] {
        if (self)
            self->retryConversationLoad();
    }));
}

void ChatView::updateMainArea()
{
    const bool hero = showsHeroComposer();
    if (hero == m_showingHero && m_bar->parentWidget() != nullptr
        && (hero ? m_bar->parentWidget() == m_heroSlotWidget : m_bar->parentWidget() != m_heroSlotWidget))
        return;
    const bool changed = hero != m_showingHero;
    m_showingHero = hero;
    if (changed)
        updateGeometry();
    placeComposer(hero);
    QWidget* page = hero ? static_cast<QWidget*>(m_hero) : m_transcriptPage;
    // Keys left on the page going out (the transcript as another conversation comes in greeted)
    // would pass down the window's Tab chain to a control nobody chose, and what is typed next
    // would be lost: they go to the message field, unheard on the way.
    QWidget* leaving = m_mainArea->currentWidget();
    QWidget* focus = QApplication::focusWidget();
    const bool keysLeave =
        leaving && leaving != page && focus && leaving->isAncestorOf(focus) && !m_bar->isAncestorOf(focus);
    if (keysLeave) {
        AccessibleFocusHold::untilSettled();
        focus->clearFocus();
    }
    m_mainArea->setCurrentWidget(page);
    if (keysLeave)
        m_composer->requestInputFocus();
    if (!changed || !isVisible())
        return;
    // The page that comes in fades in with the screen's animation.
    const MotionAnimation motion =
        motionAnimation(UserDefaults::standard().stringValue(QStringLiteral("kavo_motion_preference"), QStringLiteral("standard")),
                        ReduceMotion::isEnabled());
    auto* effect = new RestingOpacityEffect(page);
    effect->setOpacity(0);
    page->setGraphicsEffect(effect);
    auto* fade = new QVariantAnimation(page);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    motion.apply(fade);
    connect(fade, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    connect(fade, &QVariantAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ChatView::placeComposer(bool hero)
{
    QWidget* target = hero ? m_heroSlotWidget : m_bottomSlot->parentWidget();
    if (m_bar->parentWidget() == target)
        return;
    const bool hadFocus = m_bar->isAncestorOf(QApplication::focusWidget());
    // Moved with the keys, the composer would hand them down its page's Tab chain (and a screen
    // reader would read each control it passes) before they come back below. They are let go and
    // given back unheard: to the user the keys never left the field.
    if (hadFocus) {
        AccessibleFocusHold::untilSettled();
        QApplication::focusWidget()->clearFocus();
    }
    if (hero)
        m_heroSlot->addWidget(m_bar);
    else
        m_bottomSlot->addWidget(m_bar);
    m_bar->show();
    if (m_aura) {
        // The glow is a sibling of the composer; it moves with it.
        delete m_aura;
        m_aura = nullptr;
    }
    updateLayoutDependents();
    if (hadFocus)
        m_composer->requestInputFocus();
}

void ChatView::updateFindBar()
{
    const bool searching = m_list->find()->isSearching();
    if (m_findBar->isHidden() == !searching)
        return;
    const bool hadFocus = m_findBar->isAncestorOf(QApplication::focusWidget());
    // The composer takes the keys before the bar goes: hidden with them, the bar would hand them
    // to the next control in its Tab chain first, and a screen reader would read it.
    if (!searching && hadFocus) {
        if (QWidget* field = m_bar->textView()->textView(); field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
        m_composer->requestInputFocus();
    }
    m_findBar->setVisible(searching);
    if (searching) {
        m_findBar->refresh();
        m_findBar->field()->setFocus(Qt::ShortcutFocusReason);
        m_findBar->field()->selectAll();
    }
}

void ChatView::updateOverlay()
{
    const bool shown = NoModelConfiguredOverlay::isShownFor(m_probe->llmConfigured());
    m_overlay->setGeometry(rect());
    m_overlay->setVisible(shown);
    if (shown)
        m_overlay->raise();
}

void ChatView::updateBackground()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const Background kind = backgroundKind(layout(), theme.usesSurfaceTokens);
    m_paper->setVisible(kind == Background::Paper);
    if (kind == Background::Paper) {
        m_paper->setTheme(theme);
        m_paper->setGeometry(rect());
        m_paper->lower();
    }
    update();
}

void ChatView::updateLayoutDependents()
{
    const bool modern = layout() == KavoLayout::Modern;
    m_list->setModernLayout(modern);
    m_topClearance->setLayoutAndTheme(layout(), ThemeLookup::currentTheme());
    if (modern && !m_aura && m_bar->parentWidget()) {
        m_aura = new ComposerAuraModifier(m_bar, m_composer->composerAuraState(), true);
        m_aura->setTheme(ThemeLookup::currentTheme());
        m_aura->stackUnder(m_bar);
    } else if (!modern && m_aura) {
        delete m_aura;
        m_aura = nullptr;
    }
    updateBackground();
    fitHeroComposerLeastWidth();
}

void ChatView::fitHeroComposerLeastWidth()
{
    // Only the modern layout shows the hero.
    const ChatTextView* field = m_bar->textView();
    const int least = layout() == KavoLayout::Modern && field && field->textView()
                          ? m_bar->minimumSizeHint().width() + field->textView()->widthShowingPlaceholder()
                          : 0;
    if (m_heroComposerLeastWidth == least)
        return;
    m_heroComposerLeastWidth = least;
    updateGeometry();
}

QSize ChatView::minimumSizeHint() const
{
    if (!m_showingHero)
        return QWidget::minimumSizeHint();
    // Asked of the window only: beside a pane floating over it the composer still narrows, its
    // buttons kept clear before its placeholder whole.
    return {m_heroComposerLeastWidth + 2 * m_hero->layout()->contentsMargins().left(), 0};
}

// ---- Events ---------------------------------------------------------------------------------

void ChatView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The layout belongs to the window: a view made before it joined its window (a conversation
    // restored at launch) took the classic one and heard no change since.
    updateLayoutDependents();
    updateMainArea();
    if (!m_appeared)
        handleAppear();
}

void ChatView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window hides its widgets spontaneously; the screen is still there.
    if (m_appeared && !event->spontaneous())
        handleDisappear();
}

void ChatView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
    m_paper->setGeometry(rect());
    m_overlay->setGeometry(rect());
}

void ChatView::paintEvent(QPaintEvent*)
{
    if (currentBackground() != Background::Plain)
        return;
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    QPainter painter(this);
    const QColor fill = appearance == KavoAppearance::Dark ? KavoSystemColors::windowBackground(appearance) : QColor(Qt::white);
    painter.fillRect(rect(), fill);
}

bool ChatView::event(QEvent* event)
{
    if (event->type() == KavoLayoutEnvironment::changeEventType()) {
        updateLayoutDependents();
        updateMainArea();
    }
    if (event->type() == CanvasInspectorCover::changeEventType() || event->type() == QEvent::Resize)
        keepComposerClearOfInspector();
    return QWidget::event(event);
}

void ChatView::keepComposerClearOfInspector()
{
    // A pane floating over the column's right part would cover the microphone and Send; the
    // composer keeps room for a few words of its field even so.
    if (!m_bar || !m_bottomSlot)
        return;
    const int covered = CanvasInspectorCover::coveredRight(this);
    const int composerLeast = m_bar->minimumSizeHint().width() + kChatViewLeastFieldWidth;
    const int room = width() - 2 * kChatViewComposerInset - composerLeast;
    // The bar's clear padding past its row may lie under the pane, the row ending where the
    // cover does: the field has that room too.
    const int right = std::clamp(covered - ChatInputBar::kRowSideInset, kChatViewComposerInset,
                                 kChatViewComposerInset + std::max(0, room));
    const QMargins margins = m_bottomSlot->contentsMargins();
    if (margins.right() != right)
        m_bottomSlot->setContentsMargins(margins.left(), margins.top(), right, margins.bottom());
    if (m_hero) {
        const int heroLeast = std::max(m_hero->minimumSizeHint().width() - m_hero->coveredRight(),
                                       composerLeast + 2 * m_hero->layout()->contentsMargins().left());
        m_hero->setCoveredRight(std::clamp(covered, 0, std::max(0, width() - heroLeast)));
    }
}

void ChatView::ensureEmptyState()
{
    if (m_emptyState)
        return;
    m_emptyState = new ChatEmptyState();
    m_emptyState->setGeneration(ChatHintRotation::storedGeneration());
    connect(m_emptyState, &ChatEmptyState::starterTapped, m_starters, &StarterTapHandler::handleStarterTap);
    m_list->setEmptyStateWidget(m_emptyState);
}

bool ChatView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_transcriptPage && event->type() == QEvent::Show)
        ensureEmptyState();
    // A tap anywhere on the transcript gives up the composer's focus; the tap itself goes on.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress)
        defocusComposer();
    return QWidget::eventFilter(watched, event);
}
