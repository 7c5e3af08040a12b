#include "text/SelectableTextHost.h"

#include "text/BubbleTextView.h"
#include "text/MarkdownRendering.h"
#include "text/FoldedTableRows.h"
#include "text/MarkdownTableFit.h"
#include "text/TextDocumentMirror.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTextLayout>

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
// A text at least this long is laid out only at the width it is shown at. A copy for another
// width would lay all of it out again to answer one question, and the layouts above ask at
// several widths in one turn: at a few megabytes that held the window for seconds. Sizes at
// other widths are estimated from the shown layout, and made exact once the text is shown there.
constexpr int kLongTextCharacters = 64 * 1024;
// Table cells lay out far more slowly per character than running text: a document whose tables
// hold at least this many cells counts as long too. At 2,048 cells a growing table's copies for
// other widths took up to 90 ms a measure, asked three times in one turn.
constexpr int kLongTextTableCells = 512;
// Styled runs lay out far more slowly per character than plain text too: at 140,000 characters
// of "**a" (about 64 K characters shown) a copy for another width took a third of a second, made
// and laid out while a window was shown at start. A document of this many runs counts as long.
constexpr int kLongTextRuns = 4096;

bool hasTables(const QTextDocument& document)
{
    return !document.rootFrame()->childFrames().isEmpty();
}

// Whether `document` holds at least `limit` styled runs (fragments of one format), counted no
// further than that.
bool holdsRuns(const QTextDocument& document, int limit)
{
    int runs = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            if (++runs >= limit)
                return true;
        }
    }
    return false;
}

int tableCellCount(const QTextDocument& document)
{
    int cells = 0;
    for (const QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (const auto* table = qobject_cast<const QTextTable*>(frame))
            cells += table->rows() * table->columns();
    }
    return cells;
}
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
    // The text view lays the text out at its own width as it takes it: a layout begun before, at
    // the width the document had, would be thrown away at once.
    document->setPageSize(QSizeF(0, 0));
    if (!hasSize() && m_expectedWidth)
        placeTextView(*m_expectedWidth);
    m_textView->setDocument(document.get());
    m_document = std::move(document);
    if (waitsForWidth())
        holdLayout();
    m_changeConnection = connect(m_document.get(), &QTextDocument::contentsChange, this,
                                 [this](int position, int removed, int added) {
                                     // Tables fitted to the width: their text stays as it was.
                                     if (MarkdownTableFit::isFitting(*m_document))
                                         return;
                                     m_charactersChanged += removed + added;
                                     m_widestWord.reset();
                                     if (position < m_wordsMeasuredFrom) {
                                         m_wordsMeasuredFrom = 0;
                                         m_widestWordBefore = 0;
                                     }
                                     m_manyRuns.reset();
                                     checkWrapping(position, added);
                                     m_unwrappedBefore = std::min(m_unwrappedBefore, position);
                                     if (position < m_wrappedBlockEnd)
                                         m_wrappedBlockEnd = -1;
                                 });
    m_contentsConnection =
        connect(m_document.get(), &QTextDocument::contentsChanged, this, &SelectableTextHost::documentChanged);
    m_charactersChanged = m_document->characterCount();
    m_widestWord.reset();
    m_wordsMeasuredFrom = 0;
    m_widestWordBefore = 0;
    m_wrapsAlike = true;
    checkWrapping(0, m_document->characterCount());
    m_wrapCheckWidth = -1;
    m_sameLinesSpan.reset();
    m_manyRuns.reset();
    documentChanged();
}

void SelectableTextHost::setWidestWidth(std::optional<int> width)
{
    if (m_widestWidth == width)
        return;
    // The text prefers the size it takes at the widest width it may take. A view without a layout
    // between the text and its bubble keeps the old preferred size until told: a window made wider
    // would lay the text out at the old width in a row measured for the new one.
    m_widestWidth = width;
    m_lastMeasure.reset();
    updateGeometry();
    if (m_announcesEveryChange && !measurementWidth)
        announceToLayoutsAbove();
}

bool SelectableTextHost::wrapsAtShownWidth() const
{
    const qreal width = m_document->textWidth();
    if (m_wrapCheckWidth != width) {
        m_wrapCheckWidth = width;
        m_unwrappedBefore = 0;
        m_wrappedBlockEnd = -1;
    }
    if (m_wrappedBlockEnd >= 0)
        return true;
    m_document->documentLayout()->documentSize(); // lays out what changed
    for (QTextBlock block = m_document->findBlock(m_unwrappedBefore); block.isValid(); block = block.next()) {
        // A block shows one line per line break in it unless a line wraps.
        const QTextLayout* layout = block.layout();
        if (layout && layout->lineCount() > block.text().count(QChar::LineSeparator) + 1) {
            m_wrappedBlockEnd = block.position() + block.length();
            return true;
        }
        m_unwrappedBefore = block.position();
    }
    return false;
}

void SelectableTextHost::setWrapWidth(std::optional<int> width)
{
    if (m_wrapWidth == width)
        return;
    m_wrapWidth = width;
    applyLayoutWidth();
}

void SelectableTextHost::checkWrapping(int position, int added)
{
    // Only the changed blocks are read: a growing reply is checked where it grew.
    if (!m_wrapsAlike)
        return;
    if (!m_document->rootFrame()->childFrames().isEmpty()) {
        m_wrapsAlike = false;
        return;
    }
    const QTextBlock last = m_document->findBlock(position + added);
    for (QTextBlock block = m_document->findBlock(position); block.isValid(); block = block.next()) {
        const Qt::Alignment alignment = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (block.textDirection() != Qt::LeftToRight || (alignment != 0 && alignment != Qt::AlignLeft)) {
            m_wrapsAlike = false;
            return;
        }
        if (block == last)
            break;
    }
}

int SelectableTextHost::layoutWidth() const
{
    if (!hasSize() && m_expectedWidth)
        return *m_expectedWidth;
    if (!m_wrapWidth || !m_wrapsAlike)
        return width();
    return std::max(width(), *m_wrapWidth);
}

void SelectableTextHost::setWaitsForShownWindow(bool waits)
{
    if (m_waitsForShownWindow == waits)
        return;
    m_waitsForShownWindow = waits;
    applyLayoutWidth();
}

bool SelectableTextHost::waitsForWidth() const
{
    // A window hidden before it is shown (the main window behind the boot panel) is waited for as
    // one never shown: its text is laid out where the window shows it.
    return m_waitsForShownWindow && !m_expectedWidth && !window()->isVisible();
}

void SelectableTextHost::holdLayout()
{
    if (m_document->pageSize().isNull())
        return;
    // What the text view began at its own width is finished first: a layout left pending would
    // go on with no width at all.
    m_document->documentLayout()->documentSize();
    m_document->setPageSize(QSizeF(0, 0));
}

void SelectableTextHost::applyLayoutWidth()
{
    if (waitsForWidth()) {
        holdLayout();
        return;
    }
    const int wrap = layoutWidth();
    // The view wraps the document at its own width as it is resized.
    const qreal before = m_document->textWidth();
    fitTables(wrap);
    placeTextView(wrap);
    // Setting even the same width lays the whole document out again.
    if (m_document->textWidth() != wrap)
        m_document->setTextWidth(wrap);
    // A long text's sizes at this width were estimates: now its layout answers them.
    if (before != wrap && measuresOnlyShownLayout()) {
        m_lastMeasure.reset();
        updateGeometry();
        announceToLayoutsAbove();
    }
}

void SelectableTextHost::fitTables(int width)
{
    const bool tables = hasTables(*m_document);
    if (tables)
        MarkdownTableFit::fit(*m_document, width);
    m_textView->setTableReach(tables ? int(std::ceil(MarkdownTableFit::slideReach(*m_document))) : 0);
    // A text rendered anew (a find's marks, another document) keeps its tables where the bar has them.
    if (tables)
        MarkdownTableFit::slide(*m_document, m_textView->tableScrollBar()->value());
}

void SelectableTextHost::placeTextView(int width)
{
    QWidget* viewport = m_textView->viewport();
    const QSize viewBefore = m_textView->size();
    const QSize viewportBefore = viewport->size();
    m_textView->setGeometry(0, 0, width, height());
    resizeNow(m_textView, viewBefore);
    resizeNow(viewport, viewportBefore);
}

void SelectableTextHost::resizeNow(QWidget* widget, QSize before)
{
    // A widget not shown yet keeps its resize for its showing, where it comes without the size
    // before: the text view (told by its viewport too) then lays the whole text out again,
    // though at the width it already has. It gets it now, as a widget on screen would.
    if (!widget->testAttribute(Qt::WA_PendingResizeEvent))
        return;
    widget->setAttribute(Qt::WA_PendingResizeEvent, false);
    QResizeEvent resize(widget->size(), before);
    QCoreApplication::sendEvent(widget, &resize);
}

void SelectableTextHost::setExpectedWidth(std::optional<int> width)
{
    if (m_expectedWidth == width)
        return;
    m_expectedWidth = width;
    if (!hasSize()) {
        m_lastMeasure.reset();
        applyLayoutWidth();
        updateGeometry();
    }
}

void SelectableTextHost::announceToLayoutsAbove()
{
    for (QWidget* above = parentWidget(); above && !above->isWindow(); above = above->parentWidget())
        above->updateGeometry();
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
    // Fitting the tables is part of what changed them, or of a new width.
    if (MarkdownTableFit::isFitting(*m_document))
        return;
    if (!m_document->pageSize().isNull())
        fitTables(int(m_document->textWidth()));
    // A block that does not wrap alike (a table, right-to-left text) arrived.
    if (m_wrapWidth && m_textView->width() != layoutWidth())
        applyLayoutWidth();
    updateGeometry();
    // Each layout above keeps the sizes of its items until its own turn comes. Asked for a height
    // at such a stale width (a hugging bubble's old widest line), a very long text, or one that
    // just gained a large slice, would be copied and wrapped all over again only to answer it, so
    // news of such a change reaches every level at once. Small edits of shorter texts (a streamed
    // chunk) take the usual way up: waking every level for each of them measures the whole text
    // at its preferred width again, chunk after chunk.
    const qsizetype changed = std::exchange(m_charactersChanged, 0);
    if (!m_announcesEveryChange && changed < kEagerChangeCharacters && m_document->characterCount() < kEagerTextCharacters)
        return;
    announceToLayoutsAbove();
}

QSize SelectableTextHost::sizeThatFits(std::optional<qreal> proposedWidth) const
{
    std::optional<qreal> width = measurementWidth ? measurementWidth : proposedWidth;
    qreal layoutWidth = kUnlimited;
    if (width && std::isfinite(*width) && *width < qreal(QWIDGETSIZE_MAX))
        layoutWidth = *width <= 0 ? kFallbackWidth : *width;
    return measure(layoutWidth);
}

void SelectableTextHost::setMeasuresOnlyShownLayout(bool only)
{
    if (m_measuresOnlyShownLayout == only)
        return;
    m_measuresOnlyShownLayout = only;
    m_mirrors.clear();
    m_lastMeasure.reset();
    updateGeometry();
}

bool SelectableTextHost::measuresOnlyShownLayout() const
{
    // Folded rows are a long table's.
    if (m_measuresOnlyShownLayout || m_document->characterCount() >= kLongTextCharacters
        || tableCellCount(*m_document) >= kLongTextTableCells || FoldedTableRows::holdsAny(*m_document))
        return true;
    if (!m_manyRuns)
        m_manyRuns = holdsRuns(*m_document, kLongTextRuns);
    return *m_manyRuns;
}

QSize SelectableTextHost::sizeFromShownLayout(qreal layoutWidth) const
{
    m_mirrors.clear();
    const qreal shownWidth = m_document->textWidth();
    const QSize shown = measuredSize(*m_document, shownWidth);
    if (layoutWidth == shownWidth)
        return shown;
    // Lines broken at some width fit at any width down to the longest of them and break there
    // alike: between the two the text is as large as it is shown. Text that grew at its end
    // keeps that span while it uses the same width where it is shown within it.
    const auto withinSpan = [this](qreal width) {
        return m_sameLinesSpan && width >= m_sameLinesSpan->second && width <= m_sameLinesSpan->first;
    };
    if (shownWidth > 0
        && (!m_sameLinesSpan || shownWidth > m_sameLinesSpan->first
            || (withinSpan(shownWidth) && shown.width() != m_sameLinesSpan->second)))
        m_sameLinesSpan = std::make_pair(shownWidth, shown.width());
    if (withinSpan(layoutWidth) && withinSpan(shownWidth))
        return {m_sameLinesSpan->second, shown.height()};
    const bool wraps = shownWidth > 0 && wrapsAtShownWidth();
    if (layoutWidth < 0) {
        if (!wraps)
            return shown;
        // Wrapping at the widest width it may take, the text takes that width, however long: a
        // bubble that narrowed to its longest line once the text grew long would lay it all out
        // again.
        if (m_widestWidth && *m_widestWidth > 0 && shownWidth == qreal(*m_widestWidth))
            return {*m_widestWidth, shown.height()};
        if (m_widestWidth && *m_widestWidth > 0)
            return sizeFromShownLayout(*m_widestWidth);
        return {QWIDGETSIZE_MAX, shown.height()};
    }
    // Text that wraps nowhere is as high at any width it fits in; wrapped text keeps about the
    // area it covers.
    const qreal fromWidth = shownWidth > 0 ? shownWidth : qreal(shown.width());
    if (!wraps && layoutWidth >= shown.width())
        return shown;
    const int height = int(std::ceil(qreal(shown.height()) * std::max<qreal>(1, fromWidth) / layoutWidth));
    // Lines cut at the shown width run on at a wider one: the text takes about all of it there.
    // (Answering with the shown width would keep a text first shown narrow that narrow for good.)
    const int widthThere = wraps ? int(std::ceil(layoutWidth)) : std::max(shown.width(), 1);
    return {std::min(int(std::ceil(layoutWidth)), widthThere), std::max(height, 1)};
}

QSize SelectableTextHost::measure(qreal layoutWidth) const
{
    if (m_lastMeasure && m_lastMeasure->first == layoutWidth)
        return m_lastMeasure->second;
    QSize result;
    if (measuresOnlyShownLayout())
        result = sizeFromShownLayout(layoutWidth);
    else if (layoutWidth < 0 && m_widestWidth && m_document->textWidth() == qreal(*m_widestWidth) && wrapsAtShownWidth())
        result = QSize(*m_widestWidth, measuredSize(*m_document, *m_widestWidth).height());
    else
        result = measuredSize(*documentAt(layoutWidth), layoutWidth);
    m_lastMeasure = std::make_pair(layoutWidth, result);
    return result;
}

int SelectableTextHost::measureHeight(qreal layoutWidth) const
{
    if (m_lastMeasure && m_lastMeasure->first == layoutWidth)
        return m_lastMeasure->second.height();
    if (m_document->textWidth() != layoutWidth && !measuresOnlyShownLayout()) {
        // Given the width of its longest line or more, text is as high as without a limit, so
        // the unlimited copy answers. A bubble that hugs its text asks at its ideal width, which
        // creeps up as a long reply grows: each such width would otherwise cost a whole copy of
        // the text, laid out again. (Its used width may differ: rules and tables take it all.)
        // Not so a table: it takes the width it is given, and its cells wrap there.
        QTextDocument* unlimited = hasTables(*m_document) ? nullptr : documentAt(kUnlimited);
        if (unlimited && layoutWidth >= unlimited->idealWidth())
            return measuredSize(*unlimited, kUnlimited).height();
    }
    return measure(layoutWidth).height();
}

QSize SelectableTextHost::measuredSize(QTextDocument& measured, qreal layoutWidth) const
{
    const QSizeF size = measured.documentLayout()->documentSize();
    qreal usedWidth = measured.idealWidth();
    int height = int(std::ceil(size.height() - 1e-9));
    if (layoutWidth > 0 && MarkdownTableFit::slideReach(measured) > 0)
        height += m_textView->tableScrollBar()->sizeHint().height();
    if (layoutWidth > 0)
        usedWidth = std::min(usedWidth, layoutWidth);
    return {int(std::ceil(usedWidth - 1e-9)), height};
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
    // The width proposed to the text is the widest it may take: it prefers what it uses there. A
    // table takes all of it (unlimited, its percentage columns would shrink to a guess), as do
    // centred and right-aligned blocks. Running text prefers its longest line, which is what it
    // uses there too, and so answers as it did without that width.
    if (!measurementWidth && m_widestWidth && *m_widestWidth > 0 && (!m_wrapsAlike || hasTables(*m_document)))
        return measure(qreal(*m_widestWidth));
    const QSize size = sizeThatFits(measurementWidth);
    // Never wider than it is given: a longer line wraps there.
    if (!measurementWidth && m_widestWidth && *m_widestWidth > 0 && size.width() > *m_widestWidth)
        return {*m_widestWidth, measureHeight(*m_widestWidth)};
    return size;
}

void SelectableTextHost::setKeepsWordsWhole(bool keeps)
{
    if (m_keepsWordsWhole == keeps)
        return;
    m_keepsWordsWhole = keeps;
    updateGeometry();
}

qreal SelectableTextHost::widestWord() const
{
    if (m_widestWord)
        return *m_widestWord;
    // A streaming reply grows at its end: only its last block is measured again.
    const QTextBlock last = m_document->lastBlock();
    QTextBlock first = m_document->findBlock(m_wordsMeasuredFrom);
    if (first.isValid() && first != last) {
        m_widestWordBefore = MarkdownTableFit::widestWord(first, last, m_widestWordBefore);
        m_wordsMeasuredFrom = last.position();
    }
    m_widestWord = MarkdownTableFit::widestWord(last, QTextBlock(), m_widestWordBefore);
    return *m_widestWord;
}

QSize SelectableTextHost::minimumSizeHint() const
{
    if (!m_keepsWordsWhole)
        return QSize(0, 0);
    // Past a long word's or a wide table's width the text scrolls or wraps inside the word, as in
    // a column narrower than it: no window grows for one long link.
    constexpr int kLongWordCharacters = 32;
    constexpr int kWideTableCharacters = 72;
    const int character = QFontMetrics(m_document->defaultFont(), this).averageCharWidth();
    const qreal margins = 2 * m_document->documentMargin();
    const qreal word = std::min<qreal>(widestWord() + margins, character * kLongWordCharacters);
    const qreal table = std::min<qreal>(MarkdownTableFit::narrowestTableWidth(*m_document) + margins,
                                        character * kWideTableCharacters);
    return QSize(int(std::ceil(std::max(word, table))) + 1, 0);
}

int SelectableTextHost::heightForWidth(int width) const
{
    // The layout asks for the height at the width it gives, whatever width is preferred. Given
    // more than the width it is measured at (a layout that places it on one side of a wider
    // column asks at the column's width), the text takes no more than its preferred width, where
    // it wraps as at the measurement width.
    qreal at = width <= 0 ? kFallbackWidth : qreal(width);
    std::optional<qreal> widest = measurementWidth;
    if (!widest && m_widestWidth)
        widest = qreal(*m_widestWidth);
    if (widest && std::isfinite(*widest) && *widest > 0)
        at = std::min(at, *widest);
    return measureHeight(at);
}

void SelectableTextHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayoutWidth();
}

void SelectableTextHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Placed in its window before it was shown: laid out now, where it is shown.
    if (m_document->pageSize().isNull())
        applyLayoutWidth();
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
