#include "window/VoiceConversationSidebar.h"

#include "chat/bubbles/SymbolPulseView.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/StatePillTransition.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "voice/VoiceSessionControlling.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kStateDotSize = 8;

QLabel* voicePanelLabel(const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QString interruptShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I).toString(QKeySequence::NativeText);
}

} // namespace

VoiceConversationSidebar::VoiceConversationSidebar(VoiceSessionControlling* viewModel, QString engineLabel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_engineLabel(std::move(engineLabel))
{
    const QFont body = font();
    QFont headline = body;
    headline.setWeight(QFont::DemiBold);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);

    auto* header = new QHBoxLayout;
    m_title = voicePanelLabel(headline, this);
    m_title->setText(tr("Voice Conversation"));
    // At the column's narrowest the title wraps beside its badge rather than being cut.
    m_title->setWordWrap(true);
    header->addWidget(m_title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_badge = voicePanelLabel(KavoFonts::caption(body, true), this);
    m_badge->setText(tr("Beta"));
    m_badge->setContentsMargins(8, 3, 8, 3);
    header->addWidget(m_badge, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    m_help = voicePanelLabel(KavoFonts::caption(body), this);
    m_help->setWordWrap(true);
    m_help->setText(helpText());
    stack->addWidget(m_help);

    m_engine = voicePanelLabel(KavoFonts::caption2(body), this);
    m_engine->setWordWrap(true);
    m_engine->setText(engineText(m_engineLabel));
    stack->addWidget(m_engine);

    auto* stateRow = new QHBoxLayout;
    stateRow->setSpacing(8);
    m_dot = new SymbolPulseView(kStateDotSize, this);
    stateRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_state = voicePanelLabel(KavoFonts::caption(body), this);
    m_stateTransition = new StatePillTransition(m_state);
    stateRow->addWidget(m_state, 0, Qt::AlignVCenter);
    stateRow->addStretch(1);
    stack->addLayout(stateRow);
    stack->addStretch(1);

    if (m_viewModel)
        connect(m_viewModel, &VoiceSessionControlling::sessionStateChanged, this, &VoiceConversationSidebar::showState);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
    applyTheme();
}

QString VoiceConversationSidebar::stateName(VoiceSessionState state)
{
    switch (state) {
    case VoiceSessionState::idle: return QStringLiteral("Idle");
    case VoiceSessionState::connecting: return QStringLiteral("Connecting");
    case VoiceSessionState::listening: return QStringLiteral("Listening");
    case VoiceSessionState::thinking: return QStringLiteral("Thinking");
    case VoiceSessionState::speaking: return QStringLiteral("Speaking");
    case VoiceSessionState::interrupted: return QStringLiteral("Interrupted");
    case VoiceSessionState::degraded: return QStringLiteral("Degraded");
    case VoiceSessionState::error: return QStringLiteral("Error");
    }
    return {};
}

bool VoiceConversationSidebar::isLiveState(VoiceSessionState state)
{
    return state == VoiceSessionState::connecting || state == VoiceSessionState::listening
        || state == VoiceSessionState::thinking || state == VoiceSessionState::speaking;
}

QString VoiceConversationSidebar::helpText()
{
    return tr("Continuous Voice Conversation for live turns. Interrupt with %1 — or enable automatic interrupt in Audio settings.")
        .arg(interruptShortcut());
}

QString VoiceConversationSidebar::engineText(const QString& engineLabel)
{
    return tr("Engine: ") + engineLabel
        + tr(". Use Start Session to open the microphone. Interrupt (%1) cuts the agent off; Panic Stop is an immediate hard stop.")
              .arg(interruptShortcut());
}

QString VoiceConversationSidebar::stateText() const
{
    return m_state->text();
}

void VoiceConversationSidebar::showState()
{
    const VoiceSessionState state = m_viewModel ? m_viewModel->sessionState() : VoiceSessionState::idle;
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    const bool live = isLiveState(state);
    m_dot->setSymbol(QStringLiteral("circle.fill"),
                     live ? KavoSystemColors::green(appearance) : withAlpha(theme.ink.secondary, 0.4));
    m_dot->setPulsing(live);
    m_state->setText(tr("State: ") + stateName(state));
    m_stateTransition->setValue(stateName(state).toLower());
}

void VoiceConversationSidebar::applyTheme()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    setTextColor(m_title, theme.ink.primary);
    setTextColor(m_help, theme.ink.secondary);
    setTextColor(m_engine, theme.ink.secondary);
    setTextColor(m_state, theme.ink.primary);
    setTextColor(m_badge, theme.ink.primary);
    m_badge->setAutoFillBackground(false);
    const QColor badge = withAlpha(theme.accent.base, 0.2);
    // The style sheet names the text colour too: a sheet replaces the palette's.
    m_badgeStyle.set(m_badge, QStringLiteral("QLabel { background-color: rgba(%1, %2, %3, %4); color: %6; border-radius: %5px; }")
                                  .arg(badge.red())
                                  .arg(badge.green())
                                  .arg(badge.blue())
                                  .arg(badge.alpha())
                                  .arg(m_badge->sizeHint().height() / 2)
                                  .arg(theme.ink.primary.name()));
    showState();
}

void VoiceConversationSidebar::showEvent(QShowEvent* event)
{
    m_badgeStyle.apply();
    QWidget::showEvent(event);
}

SidebarVoiceNavigatorColumn::SidebarVoiceNavigatorColumn(VoiceSessionControlling* viewModel, QString engineLabel, QWidget* parent)
    : QWidget(parent)
{
    setMinimumWidth(200);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_sidebar = new VoiceConversationSidebar(viewModel, std::move(engineLabel), this);
    layout->addWidget(m_sidebar);
}
