#include "voice/VoiceConversationView.h"

#include "app/BackendEndpointCalls.h"
#include "chat/transcript/ChatVoiceAlertPresenter.h"
#include "chat/transcript/ChatVoiceAlerts.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "voice/ChatDuplexSession.h"
#include "voice/VoiceSessionControlling.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kVoiceScreenMeterWidth = 180;

QLabel* voiceScreenLabel(const QFont& font, QWidget* parent, bool selectable = false)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QString voiceScreenRGBA(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

void styleVoiceScreenBadge(QLabel* badge, const QColor& fill, const QColor& text)
{
    badge->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border-radius: 9px; padding: 3px 8px; }")
                             .arg(voiceScreenRGBA(fill), voiceScreenRGBA(text)));
}

// A shortcut active while focus is inside the voice screen, so the chat's own keys keep theirs.
void addVoiceScreenShortcut(QWidget* view, const QKeySequence& keys, QPushButton* button)
{
    auto* shortcut = new QShortcut(keys, view);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled() && button->isVisible())
            button->click();
    });
}

} // namespace

VoiceConversationView::VoiceConversationView(VoiceSessionControlling* viewModel, BackendEndpoint* backend,
                                             const QString& threadID, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_backend(backend), m_threadID(threadID)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);
    buildHeader(stack);
    buildControls(stack);
    buildMicrophoneRow(stack);
    m_status = voiceScreenLabel(KavoFonts::caption(font()), this);
    m_status->setContentsMargins(10, 6, 10, 6);
    stack->addWidget(m_status);
    buildTranscript(stack);
    buildBottomRow(stack);
    stack->addStretch(1);

    m_alerts = new ChatVoiceAlerts(nullptr, this);
    new ChatVoiceAlertPresenter(m_alerts, this);
    ChatVoiceAlerts::SessionHooks hooks;
    hooks.openDictationSettings = [] { ChatDuplexSession::openDictationSettings(); };
    hooks.clearBlockingSetupAlert = [this] {
        if (m_viewModel)
            m_viewModel->dismissBlockingSetupAlert();
    };
    hooks.startSession = [this] {
        if (m_viewModel)
            m_viewModel->start(m_backend, m_threadID);
    };
    m_alerts->setSessionHooks(hooks);

    if (m_viewModel) {
        connect(m_viewModel, &VoiceSessionControlling::sessionStateChanged, this, &VoiceConversationView::refresh);
        connect(m_viewModel, &VoiceSessionControlling::detailsChanged, this, &VoiceConversationView::refresh);
        connect(m_viewModel, &VoiceSessionControlling::levelChanged, this, &VoiceConversationView::refreshLevel);
        connect(m_viewModel, &VoiceSessionControlling::blockingSetupAlertChanged, this, [this] {
            if (m_viewModel)
                m_alerts->blockingSetupAlertChanged(m_viewModel->blockingSetupAlert());
        });
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
    applyTheme();
    refresh();
    refreshLevel();
}

void VoiceConversationView::buildHeader(QBoxLayout* stack)
{
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
    titleFont.setWeight(QFont::DemiBold);
    m_title = voiceScreenLabel(titleFont, this);
    m_title->setWordWrap(false);
    m_title->setText(tr("Voice Conversation"));
    titleRow->addWidget(m_title, 0, Qt::AlignVCenter);
    m_betaBadge = voiceScreenLabel(KavoFonts::caption(font(), true), this);
    m_betaBadge->setWordWrap(false);
    m_betaBadge->setText(tr("Beta"));
    titleRow->addWidget(m_betaBadge, 0, Qt::AlignVCenter);
    m_cascadeBadge = voiceScreenLabel(KavoFonts::caption(font(), true), this);
    m_cascadeBadge->setWordWrap(false);
    m_cascadeBadge->setText(tr("Cascade"));
    titleRow->addWidget(m_cascadeBadge, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    header->addLayout(titleRow);
    m_help = voiceScreenLabel(KavoFonts::caption(font()), this);
    m_help->setText(headerHelpText());
    header->addWidget(m_help);
    stack->addLayout(header);
}

QString VoiceConversationView::headerHelpText()
{
    const QString interrupt = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I).toString(QKeySequence::NativeText);
    return tr("Hands-free Voice Conversation with an always-open microphone. Use Interrupt (%1) any time \u2014 or turn on "
              "automatic interrupt in Settings \u2192 Audio.")
        .arg(interrupt);
}

void VoiceConversationView::buildControls(QBoxLayout* stack)
{
    m_controls = new QGroupBox(tr("Session Controls"), this);
    // The buttons wrap onto two rows when narrow, so their one-row width is no minimum.
    m_controls->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* rows = new QVBoxLayout(m_controls);
    rows->setSpacing(8);
    m_firstRow = new QHBoxLayout;
    m_firstRow->setSpacing(8);
    m_secondRow = new QHBoxLayout;
    m_secondRow->setSpacing(8);
    rows->addLayout(m_firstRow);
    rows->addLayout(m_secondRow);

    const auto makeButton = [this](const QString& text, const QString& accessible, const QString& help) {
        auto* button = new QPushButton(text, m_controls);
        button->setAccessibleName(accessible);
        button->setToolTip(help);
        return button;
    };
    m_start = makeButton(tr("Start Session"), tr("Start voice session"), tr("Start Voice Conversation and open microphone capture"));
    m_start->setDefault(true);
    m_interrupt = makeButton(tr("Interrupt"), tr("Interrupt agent voice"), tr("Cancel the current speaking turn"));
    m_stop = makeButton(tr("Stop Session"), tr("Stop voice session"), tr("End Voice Conversation and close microphone capture"));
    m_panic = makeButton(tr("Panic Stop"), tr("Emergency stop voice session"),
                         tr("Immediate emergency stop for playback and voice session"));
    addVoiceScreenShortcut(this, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), m_start);
    addVoiceScreenShortcut(this, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), m_interrupt);
    addVoiceScreenShortcut(this, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period), m_stop);
    addVoiceScreenShortcut(this, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Period), m_panic);

    connect(m_start, &QPushButton::clicked, this, &VoiceConversationView::requestStart);
    connect(m_interrupt, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->interrupt();
    });
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->stop();
    });
    connect(m_panic, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->panicStop();
    });
    arrangeControls();
    stack->addWidget(m_controls);
}

void VoiceConversationView::arrangeControls()
{
    const int spacing = 8;
    const int needed = m_start->sizeHint().width() + m_interrupt->sizeHint().width() + m_stop->sizeHint().width()
        + m_panic->sizeHint().width() + 3 * spacing + 8;
    const QMargins margins = m_controls->contentsMargins();
    const int available = width() - 32 - margins.left() - margins.right() - 20;
    const bool oneRow = width() <= 0 || available >= needed;
    if (oneRow == m_controlsInOneRow && m_firstRow->count() > 0)
        return;
    m_controlsInOneRow = oneRow;
    // Deleting a layout item leaves its widget alone.
    while (QLayoutItem* item = m_firstRow->takeAt(0))
        delete item;
    while (QLayoutItem* item = m_secondRow->takeAt(0))
        delete item;
    m_firstRow->addWidget(m_start);
    m_firstRow->addWidget(m_interrupt);
    m_firstRow->addWidget(m_stop);
    if (oneRow) {
        m_firstRow->addStretch(1);
        m_firstRow->addSpacing(8);
        m_firstRow->addWidget(m_panic);
    } else {
        m_firstRow->addStretch(1);
        m_secondRow->addWidget(m_panic);
        m_secondRow->addStretch(1);
    }
}

void VoiceConversationView::buildMicrophoneRow(QBoxLayout* stack)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_levelCaption = voiceScreenLabel(KavoFonts::caption(font()), this);
    m_levelCaption->setWordWrap(false);
    m_levelCaption->setText(tr("Mic level"));
    row->addWidget(m_levelCaption, 0, Qt::AlignVCenter);
    m_level = new QProgressBar(this);
    m_level->setRange(0, 1000);
    m_level->setTextVisible(false);
    m_level->setMaximumWidth(kVoiceScreenMeterWidth);
    m_level->setMaximumHeight(8);
    row->addWidget(m_level, 1, Qt::AlignVCenter);
    QFont medium = KavoFonts::caption(font());
    medium.setWeight(QFont::Medium);
    m_microphone = voiceScreenLabel(medium, this);
    m_microphone->setWordWrap(false);
    row->addWidget(m_microphone, 0, Qt::AlignVCenter);
    row->addStretch(1);
    stack->addLayout(row);
}

void VoiceConversationView::buildTranscript(QBoxLayout* stack)
{
    m_transcript = new QGroupBox(tr("Live transcript"), this);
    auto* column = new QVBoxLayout(m_transcript);
    column->setSpacing(8);
    column->setContentsMargins(column->contentsMargins().left(), 4 + column->contentsMargins().top(),
                               column->contentsMargins().right(), 4 + column->contentsMargins().bottom());
    const QFont caption = KavoFonts::caption(font(), true);
    m_partialCaption = voiceScreenLabel(caption, m_transcript);
    m_partialCaption->setText(tr("Partial"));
    m_partial = voiceScreenLabel(font(), m_transcript, true);
    m_divider = new QFrame(m_transcript);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_finalCaption = voiceScreenLabel(caption, m_transcript);
    m_finalCaption->setText(tr("Final"));
    m_final = voiceScreenLabel(font(), m_transcript, true);
    m_placeholder = voiceScreenLabel(font(), m_transcript);
    m_placeholder->setText(tr("No transcript yet. Start session and speak."));
    for (QWidget* part : {static_cast<QWidget*>(m_partialCaption), static_cast<QWidget*>(m_partial),
                          static_cast<QWidget*>(m_divider), static_cast<QWidget*>(m_finalCaption),
                          static_cast<QWidget*>(m_final), static_cast<QWidget*>(m_placeholder)})
        column->addWidget(part);
    stack->addWidget(m_transcript);
}

void VoiceConversationView::buildBottomRow(QBoxLayout* stack)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_mute = new QCheckBox(tr("Mute Agent Voice"), this);
    m_mute->setMaximumWidth(kVoiceScreenMeterWidth);
    row->addWidget(m_mute, 0, Qt::AlignVCenter);
    m_copy = new QPushButton(tr("Copy Diagnostics"), this);
    m_copy->setToolTip(tr("Copy a redacted voice-mode diagnostics snippet"));
    row->addWidget(m_copy, 0, Qt::AlignVCenter);
    m_retry = new QPushButton(tr("Retry Session"), this);
    m_retry->setAccessibleName(tr("Retry voice session"));
    m_retry->setToolTip(tr("Restart voice session after degraded/error state"));
    m_retry->setDefault(true);
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
    m_diagnosticsNote = voiceScreenLabel(KavoFonts::caption(font()), this);
    m_diagnosticsNote->setWordWrap(false);
    m_diagnosticsNote->setText(tr("Copied redacted diagnostics to clipboard."));
    row->addWidget(m_diagnosticsNote, 0, Qt::AlignVCenter);
    row->addStretch(1);
    stack->addLayout(row);

    connect(m_mute, &QCheckBox::toggled, this, [this](bool muted) {
        if (m_viewModel && m_viewModel->isMuted() != muted)
            m_viewModel->setMuted(muted);
    });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->copyDiagnostics();
    });
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->restart(m_backend, m_threadID);
    });
}

bool VoiceConversationView::isMicrophoneLive(VoiceSessionState state)
{
    return state == VoiceSessionState::connecting || state == VoiceSessionState::listening
        || state == VoiceSessionState::thinking || state == VoiceSessionState::speaking;
}

bool VoiceConversationView::canStartSession(VoiceSessionState state)
{
    return state == VoiceSessionState::idle || state == VoiceSessionState::degraded || state == VoiceSessionState::error;
}

void VoiceConversationView::requestStart()
{
    // The consent is shared with the chat's hands-free switch; once given, Start starts at once.
    m_alerts->requestDuplexStart();
}

void VoiceConversationView::setThreadID(const QString& threadID)
{
    if (threadID == m_threadID)
        return;
    m_threadID = threadID;
    if (m_viewModel)
        m_viewModel->stop();
}

void VoiceConversationView::refresh()
{
    const VoiceSessionState state = m_viewModel ? m_viewModel->sessionState() : VoiceSessionState::idle;
    const bool active = m_viewModel && m_viewModel->isSessionActive();
    m_start->setEnabled(canStartSession(state) && !active);
    m_interrupt->setEnabled(active);
    m_stop->setEnabled(active);
    m_panic->setEnabled(active);
    m_microphone->setText(isMicrophoneLive(state) ? tr("Microphone live") : tr("Microphone off"));

    const QString status = m_viewModel ? m_viewModel->statusDetail() : QString();
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());

    const QString partial = m_viewModel ? m_viewModel->partialTranscript() : QString();
    const QString final = m_viewModel ? m_viewModel->finalTranscript() : QString();
    m_partialCaption->setVisible(!partial.isEmpty());
    m_partial->setVisible(!partial.isEmpty());
    m_partial->setText(partial);
    m_divider->setVisible(!final.isEmpty());
    m_finalCaption->setVisible(!final.isEmpty());
    m_final->setVisible(!final.isEmpty());
    m_final->setText(final);
    m_placeholder->setVisible(partial.isEmpty() && final.isEmpty());

    const QSignalBlocker blocker(m_mute);
    m_mute->setChecked(m_viewModel && m_viewModel->isMuted());
    m_retry->setVisible(state == VoiceSessionState::degraded || state == VoiceSessionState::error);
    m_diagnosticsNote->setVisible(m_viewModel && m_viewModel->diagnosticsReady());
    applyTheme();
}

void VoiceConversationView::refreshLevel()
{
    const double level = m_viewModel ? std::clamp(m_viewModel->level(), 0.0, 1.0) : 0.0;
    m_level->setValue(int(std::lround(level * 1000)));
}

void VoiceConversationView::applyTheme()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    // The theme's inks, which follow the look as it changes and read on its surfaces.
    const QColor primary = theme.ink.primary;
    const QColor secondary = theme.ink.secondary;
    for (QLabel* label : {m_title, m_partial, m_final})
        setTextColor(label, primary);
    for (QLabel* label : {m_help, m_levelCaption, m_partialCaption, m_finalCaption, m_placeholder, m_diagnosticsNote})
        setTextColor(label, secondary);
    styleVoiceScreenBadge(m_betaBadge, withAlpha(theme.accent.base, 0.2), primary);
    styleVoiceScreenBadge(m_cascadeBadge, withAlpha(secondary, 0.15), primary);
    setPaletteColor(m_divider, QPalette::WindowText, KavoSystemColors::separator(appearance));
    const bool live = m_viewModel && isMicrophoneLive(m_viewModel->sessionState());
    setTextColor(m_microphone, live ? KavoSystemColors::green(appearance) : secondary);
    m_status->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border-radius: 8px; }")
                                .arg(voiceScreenRGBA(withAlpha(primary, 0.08)), voiceScreenRGBA(primary)));
    const QColor red = KavoSystemColors::red(appearance);
    m_panic->setStyleSheet(m_panic->isEnabled() ? QStringLiteral("QPushButton { color: %1; }").arg(voiceScreenRGBA(red))
                                                : QString());
}

void VoiceConversationView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeControls();
}
