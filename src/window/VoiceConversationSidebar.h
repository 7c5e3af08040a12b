#pragma once

#include "chat/engine/VoiceSessionState.h"
#include "design/DeferredStyleSheet.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class StatePillTransition;
class SymbolPulseView;
class VoiceSessionControlling;

// The read-only panel about the hands-free voice conversation: title with a "Beta" badge, two
// lines of help and a live indicator of the session's state. It only reads the session's state.
class VoiceConversationSidebar : public QWidget
{
    Q_OBJECT
public:
    VoiceConversationSidebar(VoiceSessionControlling* viewModel, QString engineLabel, QWidget* parent = nullptr);

    // "Idle", "Connecting", …: the state's name with its first letter capitalised.
    static QString stateName(VoiceSessionState state);
    // The four states in which the session is live: green, pulsing dot.
    static bool isLiveState(VoiceSessionState state);
    static QString helpText();
    static QString engineText(const QString& engineLabel);

    QString stateText() const;
    SymbolPulseView* stateDot() const { return m_dot; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState();
    void applyTheme();

    QPointer<VoiceSessionControlling> m_viewModel;
    QString m_engineLabel;
    QLabel* m_title = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_help = nullptr;
    QLabel* m_engine = nullptr;
    SymbolPulseView* m_dot = nullptr;
    QLabel* m_state = nullptr;
    StatePillTransition* m_stateTransition = nullptr;
    // Hidden at start with its mode's column, the panel gives the badge its sheet when first
    // shown: the sheet fills and rounds the badge and changes no size, so a measure before
    // that is the same.
    DeferredStyleSheet m_badgeStyle;
};

// The sidebar column of the voice workspace mode: the voice panel, at least 200 wide.
class SidebarVoiceNavigatorColumn : public QWidget
{
    Q_OBJECT
public:
    SidebarVoiceNavigatorColumn(VoiceSessionControlling* viewModel, QString engineLabel, QWidget* parent = nullptr);

    VoiceConversationSidebar* sidebar() const { return m_sidebar; }

private:
    VoiceConversationSidebar* m_sidebar = nullptr;
};
