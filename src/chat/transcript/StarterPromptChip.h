#pragma once

#include "chat/transcript/ChatStarterPrompt.h"

#include <QAbstractButton>
#include <QColor>

class QLabel;

// One starter prompt of the empty state: its symbol, title and prompt text on a lightly tinted
// rounded card. A plain button; the empty state forwards its clicks.
class StarterPromptChip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit StarterPromptChip(const ChatStarterPrompt& starter, QWidget* parent = nullptr);

    const ChatStarterPrompt& starter() const { return m_starter; }
    void setColors(const QColor& accent, const QColor& primary, const QColor& secondary);

    QColor fillColor() const;
    QColor strokeColor() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* promptLabel() const { return m_prompt; }
    QLabel* iconLabel() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChatStarterPrompt m_starter;
    QColor m_accent;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_prompt = nullptr;
};
