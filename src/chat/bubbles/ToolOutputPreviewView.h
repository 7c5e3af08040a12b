#pragma once

#include "chat/bubbles/FoldingOutputText.h"
#include "chat/bubbles/KnowledgeCitationChipsView.h"
#include "chat/bubbles/ToolOutputPreview.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

class ArgsDisclosure;
class QLabel;
class QVBoxLayout;
class SymbolPulseView;
class VerbSheenText;

// The view of one tool call: a header with its state and verb, the arguments on demand, then the
// in-chat card its output asks for (with the output under it) or a preview fitted to the output's
// kind. Every decision comes from ToolOutputPreview; this only shows it.
class ToolOutputPreviewView : public QWidget
{
    Q_OBJECT
public:
    // Builds the in-chat card of a card content (capability, web unlock, folder grant, ability
    // grant) for a tool call (its inputs carry the conversation, tool name and output), or null.
    // The cards need the application's backend, so the application object installs the factory
    // (ToolOutputCards); without one only the output is shown.
    using CardFactory = std::function<QWidget*(const ToolOutputPreview& inputs, const ToolOutputPreview::Content& content,
                                               QWidget* parent)>;
    static void setCardFactory(CardFactory factory);
    static const CardFactory& cardFactory();
    // The card of a card content: a landed file's is the one plugged into the chat
    // (ChatPluggedViews), the others come from the factory; null when there is none.
    static QWidget* makeCard(const ToolOutputPreview& inputs, const ToolOutputPreview::Content& content, QWidget* parent);

    explicit ToolOutputPreviewView(const ToolOutputPreview& inputs, QWidget* parent = nullptr);

    // New inputs keep the view's open states; the content is rebuilt only when they differ.
    void setInputs(const ToolOutputPreview& inputs);
    const ToolOutputPreview& inputs() const { return m_inputs; }

    bool isExpanded() const { return m_expanded; }
    bool isCardRawExpanded() const { return m_cardRawExpanded; }

    QString headerSymbol() const;
    QColor headerSymbolColor() const;
    QString accessibilityHint() const;

    SymbolPulseView* headerIcon() const { return m_icon; }
    VerbSheenText* headerLabel() const { return m_title; }
    ArgsDisclosure* argsDisclosure() const { return m_args; }
    QWidget* contentWidget() const { return m_content; }
    FoldingOutputText* foldingText() const { return m_folding; }
    QToolButton* outputToggle() const { return m_outputToggle; }
    QWidget* card() const { return m_card; }
    KnowledgeCitationChipsView* citationChips() const { return m_citationChips; }

private:
    void rebuildContent();
    void restyleHeader();
    void addFoldingText(QVBoxLayout* column, const QString& text);
    void addOutputBlock(QVBoxLayout* column, const QString& text);
    void addPreview(QVBoxLayout* column);
    bool sameInputs(const ToolOutputPreview& other) const;

    ToolOutputPreview m_inputs;
    bool m_expanded = false;
    bool m_cardRawExpanded = false;

    SymbolPulseView* m_icon;
    VerbSheenText* m_title;
    ArgsDisclosure* m_args;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_content;
    QPointer<FoldingOutputText> m_folding;
    QPointer<QToolButton> m_outputToggle;
    QPointer<QWidget> m_card;
    QPointer<KnowledgeCitationChipsView> m_citationChips;
};
