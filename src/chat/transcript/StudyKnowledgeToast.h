#pragma once

#include "chat/transcript/CaptionActionStrip.h"

#include <QPointer>

class ChatStripController;

// The strip that confirms a filed attachment and offers to open the library on its corpus.
// Stays until opened, closed or the conversation changes.
class StudyKnowledgeToast : public CaptionActionStrip
{
    Q_OBJECT
public:
    explicit StudyKnowledgeToast(ChatStripController* controller, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return captionLabel(); }
    QPushButton* openButton() const { return actionButton(); }

    void refresh();

private:
    void restyle();

    QPointer<ChatStripController> m_controller;
    KavoTheme m_theme;
};
