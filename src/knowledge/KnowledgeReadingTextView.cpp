#include "knowledge/KnowledgeReadingTextView.h"

#include "knowledge/KnowledgeReadingText.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kReaderVerticalInset = 8;
constexpr double kReaderFractionEpsilon = 0.002;
constexpr double kReaderRestoreMinimum = 0.001;

bool isFindHighlight(const QTextCharFormat& format)
{
    return format.boolProperty(kKnowledgeFindHighlightProperty);
}

// The character format in force at `index` (the last range covering it wins).
QTextCharFormat readerFormatAt(const KnowledgeAttributedText& text, qsizetype index)
{
    QTextCharFormat format;
    for (const QTextLayout::FormatRange& range : text.characterFormats) {
        if (!isFindHighlight(range.format) && range.start <= index && index < range.start + range.length)
            format = range.format;
    }
    return format;
}

std::optional<QTextBlockFormat> readerParagraphAt(const KnowledgeAttributedText& text, qsizetype index)
{
    std::optional<QTextBlockFormat> format;
    for (const KnowledgeParagraphFormatRange& range : text.paragraphFormats) {
        if (range.start <= index && index < range.start + range.length)
            format = range.format;
    }
    return format;
}

size_t readerAttributesHash(const KnowledgeAttributedText& text, qsizetype index, size_t seed)
{
    const QTextCharFormat format = readerFormatAt(text, index);
    if (format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontPointSize)) {
        const QFont font = format.font();
        seed = qHashMulti(seed, 1, font.family(), font.pointSizeF(), font.weight(), font.italic());
    } else {
        seed = qHashMulti(seed, 0, 0);
    }
    seed = qHashMulti(seed, format.foreground().color().rgba(), format.background().color().rgba());
    if (const std::optional<QTextBlockFormat> paragraph = readerParagraphAt(text, index))
        seed = qHashMulti(seed, 1, paragraph->lineHeight(), 1, paragraph->leftMargin(), 1, paragraph->topMargin(),
                          paragraph->bottomMargin());
    else
        seed = qHashMulti(seed, 0, 0, 0);
    return seed;
}

} // namespace

KnowledgeReaderTextView::KnowledgeReaderTextView(QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAcceptRichText(true);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // A long word or link wraps inside the column instead of running past it.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    document()->setDocumentMargin(0);
    QTextFrameFormat root = document()->rootFrame()->frameFormat();
    root.setTopMargin(kReaderVerticalInset);
    root.setBottomMargin(kReaderVerticalInset);
    document()->rootFrame()->setFrameFormat(root);
}

bool KnowledgeReaderTextView::isPassedThroughKey(const QKeyEvent* event)
{
    return event->modifiers().testFlag(Qt::ControlModifier) && (event->key() == Qt::Key_F || event->key() == Qt::Key_G);
}

bool KnowledgeReaderTextView::event(QEvent* event)
{
    // Left unaccepted, the override lets the window's find shortcuts fire.
    if (event->type() == QEvent::ShortcutOverride && isPassedThroughKey(static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return false;
    }
    return QTextEdit::event(event);
}

void KnowledgeReaderTextView::keyPressEvent(QKeyEvent* event)
{
    if (isPassedThroughKey(event)) {
        event->ignore();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

KnowledgeReaderPendingLayout::KnowledgeReaderPendingLayout(QTextEdit* view, QObject* parent)
    : QObject(parent)
    , m_view(view)
{
    m_step.setSingleShot(true);
    m_step.setInterval(0);
    connect(&m_step, &QTimer::timeout, this, &KnowledgeReaderPendingLayout::layInStep);
}

void KnowledgeReaderPendingLayout::deferFrom(qsizetype position)
{
    if (!m_view)
        return;
    QTextBlock block = m_view->document()->findBlock(int(position));
    if (!block.isValid())
        return;
    const qsizetype start = block.position();
    for (; block.isValid(); block = block.next())
        block.setVisible(false);
    // Paragraphs before `start` that still wait stay hidden: the waiting part is one run to the end.
    m_pendingFrom = m_pendingFrom >= 0 ? std::min(m_pendingFrom, start) : start;
    m_step.start();
}

void KnowledgeReaderPendingLayout::layInSight()
{
    if (!m_view)
        return;
    // A screen beyond the lower edge too, so paging down finds its text laid out.
    const double sight = m_view->verticalScrollBar()->value() + 2.0 * m_view->viewport()->height();
    while (m_pendingFrom >= 0 && laidHeight() < sight)
        showBefore(m_pendingFrom + kStepCharacters);
}

void KnowledgeReaderPendingLayout::layInThrough(qsizetype position)
{
    if (m_view && m_pendingFrom >= 0 && position >= m_pendingFrom)
        showBefore(position == std::numeric_limits<qsizetype>::max() ? position : position + 1);
}

void KnowledgeReaderPendingLayout::reset()
{
    m_pendingFrom = -1;
    m_step.stop();
}

std::optional<qsizetype> KnowledgeReaderPendingLayout::pendingFrom() const
{
    return m_pendingFrom >= 0 ? std::optional<qsizetype>(m_pendingFrom) : std::nullopt;
}

qsizetype KnowledgeReaderPendingLayout::pendingLength() const
{
    return m_view && m_pendingFrom >= 0 ? std::max<qsizetype>(0, m_view->document()->characterCount() - 1 - m_pendingFrom) : 0;
}

void KnowledgeReaderPendingLayout::layInStep()
{
    if (m_pendingFrom < 0 || !m_view)
        return;
    showBefore(m_pendingFrom + kStepCharacters);
    if (m_pendingFrom >= 0)
        m_step.start();
    emit laidIn();
}

void KnowledgeReaderPendingLayout::showBefore(qsizetype end)
{
    QTextDocument* document = m_view->document();
    QTextBlock block = document->findBlock(int(m_pendingFrom));
    if (!block.isValid()) {
        reset();
        return;
    }
    const int from = block.position();
    for (; block.isValid() && block.position() < end; block = block.next())
        block.setVisible(true);
    m_pendingFrom = block.isValid() ? block.position() : -1;
    if (m_pendingFrom < 0)
        m_step.stop();
    // One change over the shown paragraphs: the layout lays out just those and moves none before.
    const int to = block.isValid() ? block.position() : document->characterCount();
    document->markContentsDirty(from, to - from);
}

double KnowledgeReaderPendingLayout::laidHeight() const
{
    return m_view->document()->documentLayout()->documentSize().height();
}

std::optional<KnowledgeCharacterRange> KnowledgeReadingTextView::attributedRange(const KnowledgeReadingBlock& block,
                                                                                 const QList<qsizetype>& table)
{
    const qsizetype lower = block.visibleRange.start;
    if (table.isEmpty() || lower < 0 || lower >= table.size())
        return std::nullopt;
    const qsizetype last = std::min(table.size() - 1, block.visibleRange.end - 1);
    if (last < 0)
        return std::nullopt;
    const qsizetype location = table.at(lower);
    // One entry per UTF-16 unit: the last entry's character is one unit long.
    const qsizetype end = last + 1 < table.size() ? table.at(last + 1) : table.at(last) + 1;
    return KnowledgeCharacterRange{location, location + std::max<qsizetype>(end - location, 1)};
}

KnowledgeReadingTextViewCoordinator::KnowledgeReadingTextViewCoordinator(QObject* parent)
    : QObject(parent)
{
    m_trailingReport.setSingleShot(true);
    connect(&m_trailingReport, &QTimer::timeout, this, &KnowledgeReadingTextViewCoordinator::reportScrollPosition);
}

KnowledgeReaderTextView* KnowledgeReadingTextViewCoordinator::makeView(const KnowledgeReadingTextView& value,
                                                                       QWidget* parent)
{
    if (!m_textView) {
        m_textView = new KnowledgeReaderTextView(parent);
        m_pendingLayout = new KnowledgeReaderPendingLayout(m_textView, this);
        // What scrolls into sight is laid out before it is painted or marked.
        connect(m_textView->verticalScrollBar(), &QScrollBar::valueChanged, m_pendingLayout,
                &KnowledgeReaderPendingLayout::layInSight);
        connect(m_pendingLayout, &KnowledgeReaderPendingLayout::laidIn, this, [this] { markVisibleMatches(false); });
        connect(m_textView->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &KnowledgeReadingTextViewCoordinator::reportScrollPosition);
        connect(m_textView, &QTextEdit::selectionChanged, this, &KnowledgeReadingTextViewCoordinator::reportScrollPosition);
        // Marks follow what comes into sight.
        connect(m_textView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { markVisibleMatches(false); });
        m_textView->viewport()->installEventFilter(this);
    }
    m_onScrollPositionChange = value.onScrollPositionChange;
    setMarks(value, applyValueContent(value));
    return m_textView;
}

void KnowledgeReadingTextViewCoordinator::update(const KnowledgeReadingTextView& value)
{
    if (!m_textView)
        return;
    m_onScrollPositionChange = value.onScrollPositionChange;
    m_replacedWhole = false;
    const bool replaced = applyValueContent(value);
    if (replaced)
        m_lastScrolledRange.reset();
    setMarks(value, replaced);
    if (value.scrollToRange && value.scrollToRange->start >= 0 && value.scrollToRange->length() > 0) {
        scrollToTarget(*value.scrollToRange);
        if (value.onScrollTargetApplied)
            QTimer::singleShot(0, this, value.onScrollTargetApplied);
        return;
    }
    // Once the owner has let the target go, choosing the same entry or match again scrolls again.
    m_lastScrolledRange.reset();
    if (value.scrollRestoreNonce != m_lastAppliedRestoreNonce && value.scrollRestoreFraction > kReaderRestoreMinimum) {
        m_lastAppliedRestoreNonce = value.scrollRestoreNonce;
        // The reader's own report coming back while its text only grew: it is there already, and
        // the fraction of the longer text would move it.
        const bool ownPlace = !m_replacedWhole
            && std::abs(value.scrollRestoreFraction - m_lastReportedFraction) <= kReaderFractionEpsilon;
        if (!ownPlace)
            restoreScrollFraction(value.scrollRestoreFraction);
    }
}

size_t KnowledgeReadingTextViewCoordinator::contentFingerprint(const KnowledgeAttributedText& text)
{
    const qsizetype length = text.text.size();
    size_t seed = qHashMulti(0, length, qHash(text.text));
    if (length >= 1)
        seed = readerAttributesHash(text, 0, seed);
    if (length > 1)
        seed = readerAttributesHash(text, length / 2, seed);
    return seed;
}

bool KnowledgeReadingTextViewCoordinator::eventFilter(QObject* watched, QEvent* event)
{
    if (m_textView && watched == m_textView->viewport() && event->type() == QEvent::Resize) {
        m_pendingLayout->layInSight();
        markVisibleMatches(false);
    }
    return QObject::eventFilter(watched, event);
}

bool KnowledgeReadingTextViewCoordinator::applyValueContent(const KnowledgeReadingTextView& value)
{
    return value.contentStamp ? applyStampedContent(value.attributedString, *value.contentStamp)
                              : applyContent(value.attributedString);
}

bool KnowledgeReadingTextViewCoordinator::applyStampedContent(const KnowledgeAttributedText& text,
                                                              const KnowledgeStyledTextStamp& stamp)
{
    if (m_hasContent && m_appliedStamp && *m_appliedStamp == stamp)
        return false;
    m_isApplyingContent = true;
    const int place = m_textView->verticalScrollBar()->value();
    const bool grown = m_hasContent && m_appliedStamp && m_appliedStamp->identity == stamp.identity
        && stamp.length >= m_appliedStamp->length && appendAfterSettled(text, m_appliedStamp->settledLength);
    if (!grown) {
        m_replacedWhole = true;
        m_pendingLayout->reset();
        m_textView->document()->clear();
        insertContent(text, 0, false);
        m_textView->moveCursor(QTextCursor::Start);
    }
    m_lastLaidInLength = grown ? text.text.size() - m_appliedStamp->settledLength : text.text.size();
    layInSightKeepingPlace(grown, place);
    m_textView->document()->documentLayout()->documentSize(); // lays the text out so scroll ranges are known
    m_isApplyingContent = false;
    // The stamp stands for the text; holding a copy would only keep the owner's build shared.
    m_appliedContent = {};
    m_appliedStamp = stamp;
    m_lastContentFingerprint = 0;
    m_hasContent = true;
    ++m_contentApplyCount;
    return true;
}

bool KnowledgeReadingTextViewCoordinator::appendAfterSettled(const KnowledgeAttributedText& text, qsizetype settled)
{
    // The settled part ends where the line break before the last paragraph starts; that
    // paragraph and all after it are laid in again.
    QTextDocument* document = m_textView->document();
    if (settled <= 0 || settled >= text.text.size() || text.text.at(settled) != u'\n'
        || document->characterCount() != m_appliedStamp->length + 1 || m_appliedStamp->length <= settled
        || document->characterAt(int(settled)) != QChar::ParagraphSeparator)
        return false;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(int(settled + 1));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The emptied last paragraph starts plain, as in a fresh document; its styles follow.
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
    cursor.setCharFormat(QTextCharFormat());
    cursor.insertText(text.text.mid(settled + 1));
    // The line break takes the style of the paragraph it now starts.
    cursor.setPosition(int(settled));
    cursor.setPosition(int(settled + 1), QTextCursor::KeepAnchor);
    cursor.setCharFormat(QTextCharFormat());
    // Styles are in text order: only those from the settled point on are applied.
    const auto paragraphs = std::partition_point(
        text.paragraphFormats.cbegin(), text.paragraphFormats.cend(),
        [settled](const KnowledgeParagraphFormatRange& range) { return range.start <= settled; });
    for (auto range = paragraphs; range != text.paragraphFormats.cend(); ++range) {
        cursor.setPosition(int(range->start));
        cursor.setPosition(int(range->start + range->length), QTextCursor::KeepAnchor);
        cursor.setBlockFormat(range->format);
    }
    const auto characters = std::partition_point(
        text.characterFormats.cbegin(), text.characterFormats.cend(),
        [settled](const QTextLayout::FormatRange& range) { return range.start < settled; });
    for (auto range = characters; range != text.characterFormats.cend(); ++range) {
        if (isFindHighlight(range->format))
            continue;
        cursor.setPosition(range->start);
        cursor.setPosition(range->start + range->length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(range->format);
    }
    m_pendingLayout->deferFrom(settled + 1);
    cursor.endEditBlock();
    return true;
}

bool KnowledgeReadingTextViewCoordinator::applyContent(const KnowledgeAttributedText& text)
{
    const size_t fingerprint = contentFingerprint(text);
    if (m_hasContent && !m_appliedStamp && fingerprint == m_lastContentFingerprint)
        return false;
    m_isApplyingContent = true;
    // A chunk added to the end lays out only the new paragraphs and keeps the reader's place.
    const int place = m_textView->verticalScrollBar()->value();
    const bool grown = m_hasContent && !m_appliedStamp && appendContent(text);
    if (!grown) {
        m_replacedWhole = true;
        m_pendingLayout->reset();
        m_textView->document()->clear();
        insertContent(text, 0, false);
        m_textView->moveCursor(QTextCursor::Start);
        m_lastLaidInLength = text.text.size();
    } else {
        m_lastLaidInLength = text.text.size() - (m_appliedContent.text.lastIndexOf(u'\n') + 1);
    }
    layInSightKeepingPlace(grown, place);
    m_textView->document()->documentLayout()->documentSize(); // lays the text out so scroll ranges are known
    m_isApplyingContent = false;
    m_appliedContent = text;
    m_appliedStamp.reset();
    m_lastContentFingerprint = fingerprint;
    m_hasContent = true;
    ++m_contentApplyCount;
    return true;
}

void KnowledgeReadingTextViewCoordinator::layInSightKeepingPlace(bool grown, int place)
{
    m_pendingLayout->layInSight();
    // The edit briefly ended the laid text at the old end, which may have pulled the view up.
    QScrollBar* bar = m_textView->verticalScrollBar();
    if (grown && bar->value() != place) {
        bar->setValue(place);
        m_pendingLayout->layInSight();
    }
}

void KnowledgeReadingTextViewCoordinator::insertContent(const KnowledgeAttributedText& text, qsizetype from,
                                                        bool deferLayout)
{
    QTextCursor cursor(m_textView->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // The new paragraphs start plain, as in a fresh document; their styles follow.
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
    cursor.setCharFormat(QTextCharFormat());
    cursor.insertText(text.text.mid(from));
    for (const KnowledgeParagraphFormatRange& range : text.paragraphFormats) {
        if (range.start < from)
            continue; // already shown
        cursor.setPosition(int(range.start));
        cursor.setPosition(int(range.start + range.length), QTextCursor::KeepAnchor);
        cursor.setBlockFormat(range.format);
    }
    for (const QTextLayout::FormatRange& range : text.characterFormats) {
        if (isFindHighlight(range.format) || range.start < from)
            continue;
        cursor.setPosition(range.start);
        cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(range.format);
    }
    if (deferLayout)
        m_pendingLayout->deferFrom(from);
    cursor.endEditBlock();
}

bool KnowledgeReadingTextViewCoordinator::appendContent(const KnowledgeAttributedText& text)
{
    const KnowledgeAttributedText& shown = m_appliedContent;
    if (text.text.size() <= shown.text.size() || !text.text.startsWith(shown.text))
        return false;
    // The shown text's last paragraph may continue in the new chunk: it is laid in again.
    const qsizetype keep = shown.text.lastIndexOf(u'\n') + 1;
    if (keep <= 0 || m_textView->document()->characterCount() != shown.text.size() + 1)
        return false;
    if (!sameStylesBefore(shown, text, keep))
        return false;
    QTextCursor tail(m_textView->document());
    tail.setPosition(int(keep));
    tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    tail.removeSelectedText();
    insertContent(text, keep, true);
    return true;
}

bool KnowledgeReadingTextViewCoordinator::sameStylesBefore(const KnowledgeAttributedText& shown,
                                                           const KnowledgeAttributedText& text, qsizetype keep)
{
    // Styles wholly before `keep` must match one for one; one that crosses it is laid again
    // only by a full rebuild.
    const auto paragraphsBefore = [keep](const KnowledgeAttributedText& styled, QList<KnowledgeParagraphFormatRange>& out) {
        for (const KnowledgeParagraphFormatRange& range : styled.paragraphFormats) {
            if (range.start >= keep)
                continue;
            if (range.start + range.length > keep)
                return false;
            out.append(range);
        }
        return true;
    };
    const auto charactersBefore = [keep](const KnowledgeAttributedText& styled, QList<QTextLayout::FormatRange>& out) {
        for (const QTextLayout::FormatRange& range : styled.characterFormats) {
            if (isFindHighlight(range.format) || range.start >= keep)
                continue;
            if (range.start + range.length > keep)
                return false;
            out.append(range);
        }
        return true;
    };
    QList<KnowledgeParagraphFormatRange> shownParagraphs;
    QList<KnowledgeParagraphFormatRange> newParagraphs;
    QList<QTextLayout::FormatRange> shownCharacters;
    QList<QTextLayout::FormatRange> newCharacters;
    return paragraphsBefore(shown, shownParagraphs) && paragraphsBefore(text, newParagraphs)
        && shownParagraphs == newParagraphs && charactersBefore(shown, shownCharacters)
        && charactersBefore(text, newCharacters) && shownCharacters == newCharacters;
}

void KnowledgeReadingTextViewCoordinator::setMarks(const KnowledgeReadingTextView& value, bool contentChanged)
{
    QList<KnowledgeCharacterRange> marks = value.findMarks;
    std::optional<qsizetype> active = value.activeFindMark;
    if (!value.contentStamp) {
        // Highlights built into the text are marked the same way.
        const QColor activeColor = KnowledgeReadingText::findHighlightColor(true);
        for (const QTextLayout::FormatRange& range : value.attributedString.characterFormats) {
            if (!isFindHighlight(range.format))
                continue;
            if (!active && range.format.background().color() == activeColor)
                active = marks.size();
            marks.append(KnowledgeCharacterRange{range.start, range.start + range.length});
        }
    }
    if (marks == m_marks && active == m_activeMark) {
        if (contentChanged)
            markVisibleMatches(true);
        return;
    }
    m_marks = marks;
    m_activeMark = active;
    markVisibleMatches(true);
}

void KnowledgeReadingTextViewCoordinator::markVisibleMatches(bool force)
{
    // While the text is being replaced, the marks follow once it is in.
    if (!m_textView || m_isApplyingContent)
        return;
    if (m_marks.isEmpty()) {
        m_markedFirst = m_markedEnd = 0;
        if (!m_textView->extraSelections().isEmpty())
            m_textView->setExtraSelections({});
        return;
    }
    // Half a screen above and below is marked too, so a short scroll finds its marks drawn.
    QTextDocument* document = m_textView->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const QSize area = m_textView->viewport()->size();
    const double top = m_textView->verticalScrollBar()->value();
    // Whole paragraphs: from the one at the upper edge to the end of the one at the lower edge.
    // Positions are found on the finished layout (a width change lays the text out lazily).
    layout->documentSize();
    const int upper = std::max(0, layout->hitTest(QPointF(0, top - area.height() / 2.0), Qt::FuzzyHit));
    const int lower = layout->hitTest(QPointF(0, top + area.height() * 1.5), Qt::FuzzyHit);
    const int first = document->findBlock(upper).position();
    const QTextBlock bottom = document->findBlock(lower < 0 ? document->characterCount() - 1 : lower);
    // Paragraphs still waiting for layout are not in sight.
    const int last = int(std::min<qsizetype>(bottom.position() + bottom.length(),
                                             m_pendingLayout->pendingFrom().value_or(document->characterCount())));
    const qsizetype from = std::partition_point(m_marks.cbegin(), m_marks.cend(),
                                                [first](const KnowledgeCharacterRange& mark) { return mark.end <= first; })
        - m_marks.cbegin();
    const qsizetype to = std::partition_point(m_marks.cbegin() + from, m_marks.cend(),
                                              [last](const KnowledgeCharacterRange& mark) { return mark.start <= last; })
        - m_marks.cbegin();
    if (!force && from == m_markedFirst && to == m_markedEnd)
        return;
    m_markedFirst = from;
    m_markedEnd = to;
    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(to - from);
    const qsizetype end = document->characterCount() - 1;
    for (qsizetype k = from; k < to; ++k) {
        const KnowledgeCharacterRange& mark = m_marks.at(k);
        if (mark.start < 0 || mark.end > end)
            continue;
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document);
        selection.cursor.setPosition(int(mark.start));
        selection.cursor.setPosition(int(mark.end), QTextCursor::KeepAnchor);
        selection.format.setBackground(KnowledgeReadingText::findHighlightColor(m_activeMark == k));
        selections.append(selection);
    }
    m_textView->setExtraSelections(selections);
}

double KnowledgeReadingTextViewCoordinator::currentFraction() const
{
    if (!m_textView)
        return 0;
    const QScrollBar* bar = m_textView->verticalScrollBar();
    // The maximum is the scrollable height (document height − visible height).
    if (bar->maximum() <= 1)
        return 0;
    return std::clamp(double(bar->value()) / double(bar->maximum()), 0.0, 1.0);
}

void KnowledgeReadingTextViewCoordinator::scrollToTarget(const KnowledgeCharacterRange& range)
{
    if (!m_textView || m_lastScrolledRange == range)
        return;
    m_lastScrolledRange = range;
    m_pendingLayout->layInThrough(range.end);
    QTextDocument* document = m_textView->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const auto lineRect = [&](qsizetype position) {
        const QTextBlock block = document->findBlock(int(std::clamp<qsizetype>(position, 0, document->characterCount() - 1)));
        const QRectF blockRect = layout->blockBoundingRect(block);
        const QTextLayout* textLayout = block.layout();
        const QTextLine line = textLayout ? textLayout->lineForTextPosition(int(position - block.position())) : QTextLine();
        if (!line.isValid())
            return blockRect;
        return QRectF(blockRect.left(), blockRect.top() + line.y(), blockRect.width(), line.height());
    };
    const QRectF first = lineRect(range.start);
    const QRectF last = lineRect(range.end - 1);
    QScrollBar* bar = m_textView->verticalScrollBar();
    const int visible = m_textView->viewport()->height();
    if (first.top() < bar->value())
        bar->setValue(int(std::floor(first.top())));
    else if (last.bottom() > bar->value() + visible)
        bar->setValue(int(std::ceil(std::min(last.bottom() - visible, first.top()))));
    reportScrollPosition();
}

void KnowledgeReadingTextViewCoordinator::reportScrollPosition()
{
    if (m_isApplyingContent || !m_textView)
        return;
    const double fraction = currentFraction();
    if (std::abs(fraction - m_lastReportedFraction) <= kReaderFractionEpsilon)
        return;
    if (m_sinceLastReport.isValid() && m_sinceLastReport.elapsed() <= kScrollReportIntervalMs) {
        // Too soon: report once the interval is over so the final position is not lost.
        if (!m_trailingReport.isActive())
            m_trailingReport.start(int(kScrollReportIntervalMs - m_sinceLastReport.elapsed() + 1));
        return;
    }
    m_trailingReport.stop();
    m_sinceLastReport.start();
    m_lastReportedFraction = fraction;
    if (m_onScrollPositionChange)
        m_onScrollPositionChange(fraction);
}

void KnowledgeReadingTextViewCoordinator::restoreScrollFraction(double fraction)
{
    if (!m_textView)
        return;
    // The fraction is of the whole text.
    m_pendingLayout->layInAll();
    QScrollBar* bar = m_textView->verticalScrollBar();
    if (bar->maximum() <= 1)
        return;
    m_lastReportedFraction = fraction;
    bar->setValue(int(std::lround(bar->maximum() * fraction)));
}
