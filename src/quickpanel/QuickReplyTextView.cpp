#include "quickpanel/QuickReplyTextView.h"

#include "text/MarkdownStyledText.h"
#include "text/SelectableTextHost.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

InlineMarkdownDocumentStyle QuickReplyTextView::textStyle(const MarkdownColors& colors)
{
    return {MarkdownFonts::system(kFontSize), colors.text, colors.link, colors.codeBackground, kLineSpacing};
}

QuickReplyTextView::QuickReplyTextView(const MarkdownColors& colors, qreal maxWidth, QWidget* parent)
    : QWidget(parent), m_document(textStyle(colors), maxWidth), m_host(new SelectableTextHost(this))
{
    setObjectName(QStringLiteral("QuickBubbleText"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_host);
    m_host->setLinkColor(colors.link);
    m_host->measurementWidth = maxWidth;
    m_host->updateGeometry();
}

QuickReplyTextView::~QuickReplyTextView() = default;

void QuickReplyTextView::setText(const QString& text, bool streaming)
{
    bool changed = false;
    const QString& cleaned = m_cleaner.update(text, &changed);
    // More raw text changes the cleaned text only at its end: a label's line break goes in
    // before a character still to come, and a last "\r" may turn into a line feed. So all but
    // the last character is stable while streaming (were it not, the document would notice and
    // render anew); a finished text is stable whole.
    const qsizetype stable = streaming ? std::max<qsizetype>(0, cleaned.size() - 1) : cleaned.size();
    if (!changed && m_shownStable == stable)
        return;
    m_shownStable = stable;
    m_document.update(cleaned, stable);
    m_host->setDocument(m_document.document());
}

void QuickReplyTextView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A bubble narrower than its widest (a small panel) shows its long lines at its own width.
    if (width() <= 0 || !m_document.setWrapWidth(width()))
        return;
    m_document.update(m_cleaner.cleaned(), m_shownStable);
    m_host->setDocument(m_document.document());
}
