#include "chat/bubbles/MarkdownMessageText.h"

#include "design/ColorAlpha.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemeLookup.h"
#include "text/MarkdownRenderCache.h"
#include "text/MarkdownRendering.h"
#include "text/SelectableNSTextView.h"
#include "text/SelectableTextHost.h"

#include <QResizeEvent>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <utility>
#include <vector>

namespace {

std::shared_ptr<QTextDocument> documentFromFragment(const QTextDocumentFragment& fragment)
{
    std::shared_ptr<QTextDocument> document = MarkdownRendering::makeDocument();
    QTextCursor cursor(document.get());
    cursor.insertFragment(fragment);
    return document;
}

} // namespace

void recolorRenderedText(QTextDocument& document, const QColor& text, const QColor& linkColor, const QColor& code)
{
    struct Edit
    {
        int position;
        int length;
        QTextCharFormat format;
    };
    std::vector<Edit> edits;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat old = fragment.charFormat();
            QTextCharFormat changed;
            if (old.isAnchor()) {
                changed.setForeground(linkColor);
            } else if (old.hasProperty(QTextFormat::BackgroundBrush)) {
                changed.setForeground(text);
                changed.setBackground(code);
            } else {
                const QColor current = old.hasProperty(QTextFormat::ForegroundBrush) ? old.foreground().color() : QColor();
                const float alpha = current.isValid() ? current.alphaF() : 1.0f;
                changed.setForeground(alpha > 0 && alpha < 0.99f ? withAlpha(text, alpha) : text);
                if (old.fontStrikeOut() || old.hasProperty(MarkdownStyledText::StrikethroughColor)) {
                    const QColor strike = old.colorProperty(MarkdownStyledText::StrikethroughColor);
                    changed.setProperty(MarkdownStyledText::StrikethroughColor,
                                        withAlpha(text, strike.isValid() ? strike.alphaF() : 0.3f));
                }
            }
            edits.push_back({fragment.position(), fragment.length(), changed});
        }
    }
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const Edit& edit : edits) {
        cursor.setPosition(edit.position);
        cursor.setPosition(edit.position + edit.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(edit.format);
    }
    cursor.endEditBlock();
}

MarkdownMessageText::MarkdownMessageText(QWidget* parent) : QWidget(parent), m_host(new SelectableTextHost(this))
{
    // Without a layout here, a streamed chunk's news would end at this view and the bubble keep
    // the height it had; told at once, the row is measured with its text in the same update.
    m_host->setAnnouncesEveryChange(true);
    // A message squeezed by the room beside it wraps between words, never inside one.
    m_host->setKeepsWordsWhole(true);
    setSizePolicy(m_host->sizePolicy());
    m_host->setGeometry(rect());
}

// The text fills this view. No layout places it: a layout asks for the height at a new width
// before the text has it, and a long text would be copied and wrapped at that width only to
// answer, then wrapped again at the same width once it has it.
QSize MarkdownMessageText::sizeHint() const
{
    return m_host->sizeHint();
}

QSize MarkdownMessageText::minimumSizeHint() const
{
    return m_host->minimumSizeHint();
}

int MarkdownMessageText::heightForWidth(int width) const
{
    return m_host->heightForWidth(width);
}

void MarkdownMessageText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_host->setGeometry(rect());
}

bool MarkdownMessageText::showsRenderedContent(const Content& content)
{
    if (!content.renderedContent || content.renderedContent->isEmpty())
        return false;
    // A reply the cache rendered while it streamed keeps that rendering when it ends: the
    // finished copy shows the same text, and taking it would lay the whole reply out again.
    return !(content.cache && !content.messageID.isNull() && content.cache->contains(content.messageID));
}

std::shared_ptr<QTextDocument> MarkdownMessageText::displayText(const Content& content)
{
    const QColor code = quaternaryLabelColor(ThemeLookup::currentAppearance());
    const bool defaultScale = content.typeScale.isDefault();
    if (showsRenderedContent(content)) {
        std::shared_ptr<QTextDocument> base = documentFromFragment(*content.renderedContent);
        recolorRenderedText(*base, content.textColor, content.linkColor, code);
        if (!defaultScale)
            scaleRenderedText(*base, content.typeScale);
        return base;
    }
    const MarkdownColors colors{content.textColor, content.linkColor, code};
    if (content.cache && !content.messageID.isNull())
        return content.cache->document(content.messageID, content.markdown, colors, content.typeScale,
                                       content.isStreaming);
    std::shared_ptr<QTextDocument> base = renderMarkdown(content.markdown, colors).toDocument();
    if (!defaultScale && !base->isEmpty()) {
        recolorRenderedText(*base, content.textColor, content.linkColor, code);
        scaleRenderedText(*base, content.typeScale);
    }
    return base;
}

void MarkdownMessageText::setContent(const Content& content)
{
    m_content = content;
    apply();
}

void MarkdownMessageText::apply()
{
    SelectableNSTextView description;
    description.attributedString = displayText(m_content);
    description.linkColor = m_content.linkColor;
    description.onEditRequested = onEditRequested;
    description.onLinkTap = onLinkTap;
    description.onHoverChange = onHoverChange;
    description.measurementWidth = m_content.maxWidth;
    const std::optional<qreal> measuredAt = m_host->measurementWidth;
    description.apply(*m_host);
    // The text's own size changes reach the layouts above; this view has none to pass them on.
    if (m_host->measurementWidth != measuredAt)
        updateGeometry();
    // A long reply is rendered a slice per turn of the event loop: the rest comes after it.
    const bool fromCache = m_content.cache && !m_content.messageID.isNull() && !showsRenderedContent(m_content);
    const bool behind = fromCache && m_content.cache->isCatchingUp(m_content.messageID);
    if (!behind)
        return;
    // In a window not shown yet the text waits for the width it is shown at: rendered on there,
    // each slice would be laid out at a guessed width, and all of them again when it shows.
    if (m_host->waitsForWidth())
        m_catchUpWaits = true;
    else
        scheduleCatchUp();
}

void MarkdownMessageText::scheduleCatchUp()
{
    if (m_catchUpScheduled)
        return;
    m_catchUpScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_catchUpScheduled = false;
        apply();
    });
}

void MarkdownMessageText::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (std::exchange(m_catchUpWaits, false))
        scheduleCatchUp();
}
