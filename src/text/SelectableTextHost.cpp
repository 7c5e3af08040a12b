#include "text/SelectableTextHost.h"

#include "text/BubbleTextView.h"
#include "text/MarkdownRendering.h"
#include "text/TextDocumentMirror.h"

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {
constexpr qreal kFallbackWidth = 360;
// "Unlimited" for text layout: QTextDocument treats a negative width as no wrapping.
constexpr qreal kUnlimited = -1;
// Layouts ask at three widths at most: unlimited for the preferred size, the width a hugging
// bubble offers at most, and the width it gives. With fewer copies than that, each round of
// questions would copy the whole text again.
constexpr size_t kMirrorLimit = 3;
// An edit at least this large (a revealed slice, not a streamed chunk), or any edit of a text at
// least this long, is news for every layout above.
constexpr qsizetype kEagerChangeCharacters = 4096;
constexpr qsizetype kEagerTextCharacters = 256 * 1024;
} // namespace

SelectableTextHost::SelectableTextHost(QWidget* parent) : QWidget(parent), m_textView(new BubbleTextView(this))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setDocument(std::shared_ptr<QTextDocument>(MarkdownRendering::makeDocument()));
}

SelectableTextHost::~SelectableTextHost()
{
    // The view must let go of a shared document before the last reference may delete it.
    disconnect(m_contentsConnection);
    disconnect(m_changeConnection);
    m_textView->setDocument(nullptr);
}

void SelectableTextHost::setDocument(std::shared_ptr<QTextDocument> document)
{
    if (!document || document == m_document)
        return;
    disconnect(m_contentsConnection);
    disconnect(m_changeConnection);
    m_mirrors.clear();
    m_textView->setDocument(document.get());
    m_document = std::move(document);
    m_changeConnection = connect(m_document.get(), &QTextDocument::contentsChange, this,
                                 [this](int, int removed, int added) { m_charactersChanged += removed + added; });
    m_contentsConnection =
        connect(m_document.get(), &QTextDocument::contentsChanged, this, &SelectableTextHost::documentChanged);
    m_charactersChanged = m_document->characterCount();
    documentChanged();
}

void SelectableTextHost::setLinkColor(const QColor& color)
{
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Link, color);
    palette.setColor(QPalette::LinkVisited, color);
    m_textView->setPalette(palette);
}

void SelectableTextHost::documentChanged()
{
    m_lastMeasure.reset();
    updateGeometry();
    // Each layout above keeps the sizes of its items until its own turn comes. Asked for a height
    // at such a stale width (a hugging bubble's old widest line), a very long text, or one that
    // just gained a large slice, would be copied and wrapped all over again only to answer it, so
    // news of such a change reaches every level at once. Small edits of shorter texts (a streamed
    // chunk) take the usual way up: waking every level for each of them measures the whole text
    // at its preferred width again, chunk after chunk.
    const qsizetype changed = std::exchange(m_charactersChanged, 0);
    if (changed < kEagerChangeCharacters && m_document->characterCount() < kEagerTextCharacters)
        return;
    for (QWidget* above = parentWidget(); above && !above->isWindow(); above = above->parentWidget())
        above->updateGeometry();
}

QSize SelectableTextHost::sizeThatFits(std::optional<qreal> proposedWidth) const
{
    std::optional<qreal> width = measurementWidth ? measurementWidth : proposedWidth;
    qreal layoutWidth = kUnlimited;
    if (width && std::isfinite(*width) && *width < qreal(QWIDGETSIZE_MAX))
        layoutWidth = *width <= 0 ? kFallbackWidth : *width;
    return measure(layoutWidth);
}

QSize SelectableTextHost::measure(qreal layoutWidth) const
{
    if (m_lastMeasure && m_lastMeasure->first == layoutWidth)
        return m_lastMeasure->second;
    const QSize result = measuredSize(*documentAt(layoutWidth), layoutWidth);
    m_lastMeasure = std::make_pair(layoutWidth, result);
    return result;
}

int SelectableTextHost::measureHeight(qreal layoutWidth) const
{
    if (m_lastMeasure && m_lastMeasure->first == layoutWidth)
        return m_lastMeasure->second.height();
    if (m_document->textWidth() != layoutWidth) {
        // Given the width of its longest line or more, text is as high as without a limit, so
        // the unlimited copy answers. A bubble that hugs its text asks at its ideal width, which
        // creeps up as a long reply grows: each such width would otherwise cost a whole copy of
        // the text, laid out again. (Its used width may differ: rules and tables take it all.)
        QTextDocument* unlimited = documentAt(kUnlimited);
        if (layoutWidth >= unlimited->idealWidth())
            return measuredSize(*unlimited, kUnlimited).height();
    }
    return measure(layoutWidth).height();
}

QSize SelectableTextHost::measuredSize(QTextDocument& measured, qreal layoutWidth)
{
    const QSizeF size = measured.documentLayout()->documentSize();
    qreal usedWidth = measured.idealWidth();
    if (layoutWidth > 0)
        usedWidth = std::min(usedWidth, layoutWidth);
    return {int(std::ceil(usedWidth - 1e-9)), int(std::ceil(size.height() - 1e-9))};
}

QTextDocument* SelectableTextHost::documentAt(qreal layoutWidth) const
{
    // At the width the text is shown at, the shown layout answers; other widths are measured
    // on private copies.
    if (layoutWidth > 0 && m_document->textWidth() == layoutWidth)
        return m_document.get();
    for (const std::unique_ptr<TextDocumentMirror>& mirror : m_mirrors) {
        if (mirror->textWidth() == layoutWidth)
            return mirror->document();
    }
    if (m_mirrors.size() >= kMirrorLimit)
        m_mirrors.erase(m_mirrors.begin());
    m_mirrors.push_back(std::make_unique<TextDocumentMirror>(m_document.get(), layoutWidth));
    return m_mirrors.back()->document();
}

QSize SelectableTextHost::sizeHint() const
{
    return sizeThatFits(measurementWidth);
}

QSize SelectableTextHost::minimumSizeHint() const
{
    return QSize(0, 0);
}

int SelectableTextHost::heightForWidth(int width) const
{
    // The layout asks for the height at the width it gives, whatever width is preferred.
    return measureHeight(width <= 0 ? kFallbackWidth : qreal(width));
}

void SelectableTextHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_textView->setGeometry(rect());
    // Setting even the same width lays the whole document out again.
    if (m_document->textWidth() != width())
        m_document->setTextWidth(width());
}

void SelectableTextHost::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (onHoverChange)
        onHoverChange(true);
}

void SelectableTextHost::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (onHoverChange)
        onHoverChange(false);
}
