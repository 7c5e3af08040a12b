#include "knowledge/KnowledgeSourceEditor.h"

#include "design/KavoFonts.h"

#include <algorithm>

KnowledgeSourceEditor::KnowledgeSourceEditor(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    document()->setDocumentMargin(8);
    applySourceEditorFont(13);
    connect(this, &QPlainTextEdit::textChanged, this, &KnowledgeSourceEditor::textDidChange);
}

double KnowledgeSourceEditor::clampedFontSize(double size)
{
    return std::clamp(size, 11.0, 48.0);
}

void KnowledgeSourceEditor::update(const QString& text, double baseFontSize, bool isEnabled)
{
    setReadOnly(!isEnabled);
    if (text != m_text || toPlainText() != text) {
        m_text = text;
        m_isApplyingExternalUpdate = true;
        setPlainText(text);
        m_isApplyingExternalUpdate = false;
    }
    applySourceEditorFont(baseFontSize);
}

void KnowledgeSourceEditor::applySourceEditorFont(double size)
{
    QFont font = KavoFonts::monospaced();
    font.setPointSizeF(clampedFontSize(size));
    font.setWeight(QFont::Normal);
    if (font != this->font())
        setFont(font);
}

void KnowledgeSourceEditor::textDidChange()
{
    if (m_isApplyingExternalUpdate)
        return;
    const QString text = toPlainText();
    if (text == m_text)
        return;
    m_text = text;
    if (m_onTextChange)
        m_onTextChange(text);
}
