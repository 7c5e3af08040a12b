#pragma once

#include "app/BackendEndpointRef.h"
#include "chat/engine/VoiceSessionState.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class BackendEndpoint;
class ChatVoiceAlerts;
class QBoxLayout;
class QCheckBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class VoiceSessionControlling;

// The main window's hands-free voice screen: start, interrupt, stop and panic-stop the voice
// conversation about one chat, the microphone level and state, the status line, the live
// transcript, mute, Copy Diagnostics and Retry. It asks for the one-time consent before the first
// start and shows "Dictation required" when the session raises it. All state lives in the view
// model; the view only reads it and calls its operations.
class VoiceConversationView : public QWidget
{
    Q_OBJECT
public:
    VoiceConversationView(VoiceSessionControlling* viewModel, BackendEndpoint* backend, const QString& threadID,
                          QWidget* parent = nullptr);

    // Another conversation is selected: a running session stops.
    void setThreadID(const QString& threadID);
    const QString& threadID() const { return m_threadID; }

    static bool isMicrophoneLive(VoiceSessionState state);
    static bool canStartSession(VoiceSessionState state);
    static QString headerHelpText();

    // Start Session: asks for consent the first time, else starts at once.
    void requestStart();

    // Parts, for tests.
    QPushButton* startButton() const { return m_start; }
    QPushButton* interruptButton() const { return m_interrupt; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* panicButton() const { return m_panic; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* copyDiagnosticsButton() const { return m_copy; }
    QCheckBox* muteSwitch() const { return m_mute; }
    QProgressBar* levelBar() const { return m_level; }
    QLabel* microphoneLabel() const { return m_microphone; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* partialText() const { return m_partial; }
    QLabel* finalText() const { return m_final; }
    QLabel* placeholder() const { return m_placeholder; }
    QLabel* diagnosticsNote() const { return m_diagnosticsNote; }
    ChatVoiceAlerts* alerts() const { return m_alerts; }
    bool controlsInOneRow() const { return m_controlsInOneRow; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeader(QBoxLayout* stack);
    void buildControls(QBoxLayout* stack);
    void buildMicrophoneRow(QBoxLayout* stack);
    void buildTranscript(QBoxLayout* stack);
    void buildBottomRow(QBoxLayout* stack);
    void refresh();
    void refreshLevel();
    void applyTheme();
    void arrangeControls();

    QPointer<VoiceSessionControlling> m_viewModel;
    BackendEndpointRef m_backend;
    QString m_threadID;
    ChatVoiceAlerts* m_alerts = nullptr;
    bool m_controlsInOneRow = true;

    QLabel* m_title = nullptr;
    QLabel* m_betaBadge = nullptr;
    QLabel* m_cascadeBadge = nullptr;
    QLabel* m_help = nullptr;
    QGroupBox* m_controls = nullptr;
    QHBoxLayout* m_firstRow = nullptr;
    QHBoxLayout* m_secondRow = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_interrupt = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_panic = nullptr;
    QLabel* m_levelCaption = nullptr;
    QProgressBar* m_level = nullptr;
    QLabel* m_microphone = nullptr;
    QLabel* m_status = nullptr;
    QGroupBox* m_transcript = nullptr;
    QLabel* m_partialCaption = nullptr;
    QLabel* m_partial = nullptr;
    QFrame* m_divider = nullptr;
    QLabel* m_finalCaption = nullptr;
    QLabel* m_final = nullptr;
    QLabel* m_placeholder = nullptr;
    QCheckBox* m_mute = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_diagnosticsNote = nullptr;
};
