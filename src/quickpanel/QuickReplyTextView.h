#pragma once

#include "quickpanel/QuickReplyCleaner.h"
#include "text/InlineMarkdownDocument.h"
#include "text/MarkdownRenderer.h"

#include <QWidget>

class SelectableTextHost;

// The text of one quick-panel bubble: cleaned (cleanQuickReplyText), shown as inline Markdown
// with its white space kept (line breaks and leading spaces as written, list or heading markers
// as plain text) in the bubble's type size, selectable. While the text streams in, cleaning,
// parsing and layout are redone only from the end that may still change, so an update costs
// about as much as the text it added, however long the reply has grown.
class QuickReplyTextView : public QWidget
{
    Q_OBJECT
public:
    // The bubble's text: 13 points with 2 points between lines.
    static constexpr qreal kFontSize = 13;
    static constexpr qreal kLineSpacing = 2;
    static InlineMarkdownDocumentStyle textStyle(const MarkdownColors& colors);

    QuickReplyTextView(const MarkdownColors& colors, qreal maxWidth, QWidget* parent = nullptr);
    ~QuickReplyTextView() override;

    // Shows `text`; while `streaming`, its end may still change.
    void setText(const QString& text, bool streaming);

    SelectableTextHost* host() const { return m_host; }
    // The Markdown shown (the cleaned text).
    const QString& markdown() const { return m_cleaner.cleaned(); }
    // Renderings started from scratch (the first one counts).
    int fullRenderCount() const { return m_document.fullRenderCount(); }
    // Characters parsed by the last change.
    qsizetype lastParsedLength() const { return m_document.lastParsedLength(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QuickReplyCleaner m_cleaner;
    InlineMarkdownDocument m_document;
    SelectableTextHost* m_host;
    qsizetype m_shownStable = -1; // the settled length last shown; -1 before the first text
};
