#pragma once

#include "chat/StatusStripFrame.h"

#include <QPointer>

class ChatStripController;
class QLabel;
class QPushButton;
class QToolButton;

// The strip that confirms a filed attachment and offers to open the library on its corpus.
// Stays until opened, closed or the conversation changes.
class StudyKnowledgeToast : public StatusStripFrame
{
    Q_OBJECT
public:
    explicit StudyKnowledgeToast(ChatStripController* controller, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return m_message; }
    QPushButton* openButton() const { return m_open; }
    QToolButton* closeButton() const { return m_close; }

    void refresh();

private:
    void restyle();

    QPointer<ChatStripController> m_controller;
    KavoTheme m_theme;
    QLabel* m_symbol = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_open = nullptr;
    QToolButton* m_close = nullptr;
};
