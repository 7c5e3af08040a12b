#pragma once

#include "chat/bubbles/FoldingOutputText.h"
#include "chat/bubbles/KnowledgeCitationChipsView.h"
#include "chat/bubbles/ToolOutputPreview.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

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
