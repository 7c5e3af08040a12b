#pragma once

#include "chat/transcript/StatusStripFrame.h"

#include <QPointer>

class AppState;
class ChatStripController;
class QLabel;
class QPushButton;

// The thin warning strip shown while the local model server failed to come up, with Retry and
// a way to the model settings. Reads the state hub only.
class LocalModelStalledBanner : public StatusStripFrame
{
    Q_OBJECT
public:
    explicit LocalModelStalledBanner(ChatStripController* controller, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return m_message; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* settingsButton() const { return m_settings; }

    void refresh();

private:
    void restyle();

    QPointer<ChatStripController> m_controller;
    QPointer<AppState> m_appState;
    KavoTheme m_theme;
    QLabel* m_symbol = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_settings = nullptr;
};
