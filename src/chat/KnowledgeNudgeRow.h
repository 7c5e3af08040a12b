#pragma once

#include "chat/StatusStripFrame.h"

#include <QPointer>

class ChatStripController;
class QLabel;
class QPushButton;
class QToolButton;

// The offer at the end of the transcript to keep the newest attachment in the knowledge
// library: "Study…" opens the study sheet, the close button records the refusal for good.
// Shown while the setting is on, no reply runs and the view model holds an offer.
class KnowledgeNudgeRow : public StatusStripFrame
{
    Q_OBJECT
public:
    explicit KnowledgeNudgeRow(ChatStripController* controller, QWidget* parent = nullptr);

    // Whether the row shows for the controller's state now.
    static bool isShownFor(const ChatStripController& controller);

    QLabel* textLabel() const { return m_text; }
    QPushButton* studyButton() const { return m_study; }
    QToolButton* closeButton() const { return m_close; }

    void refresh();

private:
    void restyle();

    QPointer<ChatStripController> m_controller;
    KavoTheme m_theme;
    QLabel* m_symbol = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_study = nullptr;
    QToolButton* m_close = nullptr;
};
