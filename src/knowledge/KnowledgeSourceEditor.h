#pragma once

#include <QPlainTextEdit>

#include <functional>

// Plain-text editor of a document's source text in a monospaced font (11 to 48 points). Text
// written from outside replaces the view's text without calling `onTextChange`; each edit by
// the user updates the bound text and calls it once.
class KnowledgeSourceEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit KnowledgeSourceEditor(QWidget* parent = nullptr);

    void update(const QString& text, double baseFontSize, bool isEnabled);
    void setOnTextChange(std::function<void(const QString&)> handler) { m_onTextChange = std::move(handler); }
    QString boundText() const { return m_text; }
    static double clampedFontSize(double size);

private:
    void applySourceEditorFont(double size);
    void textDidChange();

    QString m_text;
    std::function<void(const QString&)> m_onTextChange;
    bool m_isApplyingExternalUpdate = false;
};
