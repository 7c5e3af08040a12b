#pragma once

#include "chat/transcript/ChatHint.h"
#include "chat/transcript/ChatStarterPrompt.h"
#include "design/KavoTheme.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QVBoxLayout;
class StarterPromptChip;

// What a conversation without a user message shows: a symbol, "Start a conversation", four
// starter prompts and five hints, chosen by the rotation generation. Only shows state; a tap on
// a chip is forwarded through `starterTapped` to the chat view's StarterTapHandler.
class ChatEmptyState : public QWidget
{
    Q_OBJECT
public:
    explicit ChatEmptyState(QWidget* parent = nullptr);

    // Recomputes the chips and hints for `generation` (any value; it is folded into range).
    void setGeneration(qint64 generation);
    qint64 generation() const { return m_generation; }

    void applyTheme(const KavoTheme& theme, KavoAppearance appearance);
    // The accent the chips and hint symbols are drawn in: the system accent in the classic
    // layout, the theme's own in the modern one.
    QColor accentColor() const;

    QLabel* symbolLabel() const { return m_symbol; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* captionLabel() const { return m_caption; }
    QWidget* starterGrid() const { return m_grid; }
    QList<StarterPromptChip*> chips() const { return m_chips; }
    QList<QLabel*> hintLabels() const { return m_hintLabels; }

signals:
    void starterTapped(const ChatStarterPrompt& starter);

protected:
    bool event(QEvent* event) override;

private:
    void rebuild();
    void restyle();

    qint64 m_generation = 0;
    KavoTheme m_theme;
    KavoAppearance m_appearance = KavoAppearance::Light;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_caption = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QVBoxLayout* m_hintsLayout = nullptr;
    QList<StarterPromptChip*> m_chips;
    QList<QLabel*> m_hintLabels;
    QList<QLabel*> m_hintIcons;
    QList<QWidget*> m_hintRows;
};
