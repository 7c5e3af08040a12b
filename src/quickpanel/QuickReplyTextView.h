#pragma once

#include "quickpanel/QuickReplyCleaner.h"
#include "text/MarkdownRenderer.h"

#include <QWidget>

#include <memory>

class SelectableTextHost;

// The text of one quick-panel bubble: cleaned (cleanQuickReplyText), rendered as Markdown in the
// bubble's type size and shown selectable. While the text streams in, its cleaning, rendering
// and layout are redone only from the end that changed, so an update costs about as much as the
// text it added, however long the reply has grown.
class QuickReplyTextView : public QWidget
{
    Q_OBJECT
public:
    // The bubble's text: 13 points with 2 points between lines.
    static MarkdownTypeScale typeScale() { return {13, 2}; }

    QuickReplyTextView(const MarkdownColors& colors, qreal maxWidth, QWidget* parent = nullptr);
    ~QuickReplyTextView() override;

    // Shows `text`. While `streaming`, the renderer stays for the next, longer text.
    void setText(const QString& text, bool streaming);

    SelectableTextHost* host() const { return m_host; }
    // The Markdown shown (the cleaned text).
    const QString& markdown() const { return m_cleaner.cleaned(); }
    // Renderings started from scratch (the first one counts).
    int fullRenderCount() const { return m_fullRenders; }

private:
    MarkdownColors m_colors;
    QuickReplyCleaner m_cleaner;
    std::unique_ptr<MarkdownRenderer> m_renderer; // while streaming
    SelectableTextHost* m_host;
    int m_fullRenders = 0;
};
