#include "quickpanel/QuickReplyTextView.h"

#include "text/SelectableTextHost.h"

#include <QTextDocument>
#include <QVBoxLayout>

QuickReplyTextView::QuickReplyTextView(const MarkdownColors& colors, qreal maxWidth, QWidget* parent)
    : QWidget(parent), m_colors(colors), m_host(new SelectableTextHost(this))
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
    if (changed || m_fullRenders == 0) {
        if (!m_renderer) {
            m_renderer = std::make_unique<MarkdownRenderer>(m_colors, typeScale());
            ++m_fullRenders;
        }
        m_renderer->update(cleaned);
        m_host->setDocument(m_renderer->sharedDocument());
    }
    // A finished text keeps its document; only a later change renders it anew.
    if (!streaming)
        m_renderer.reset();
}
