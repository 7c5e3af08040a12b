#pragma once

#include "chat/transcript/CaptionActionStrip.h"

#include <QPointer>

class ChatStripController;

// The offer at the end of the transcript to keep the newest attachment in the knowledge
// library: "Study…" opens the study sheet, the close button records the refusal for good.
// Shown while the setting is on, no reply runs and the view model holds an offer.
class KnowledgeNudgeRow : public CaptionActionStrip
{
    Q_OBJECT
public:
    explicit KnowledgeNudgeRow(ChatStripController* controller, QWidget* parent = nullptr);

    // Whether the row shows for the controller's state now.
    static bool isShownFor(const ChatStripController& controller);

    QLabel* textLabel() const { return captionLabel(); }
    QPushButton* studyButton() const { return actionButton(); }

    void refresh();

private:
    void restyle();

    QPointer<ChatStripController> m_controller;
    KavoTheme m_theme;
};
