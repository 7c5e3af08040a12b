#include "knowledge/KnowledgeReadingTextView.h"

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
        connect(m_textView->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &KnowledgeReadingTextViewCoordinator::reportScrollPosition);
        connect(m_textView, &QTextEdit::selectionChanged, this, &KnowledgeReadingTextViewCoordinator::reportScrollPosition);
    }
    m_onScrollPositionChange = value.onScrollPositionChange;
    applyContent(value.attributedString);
    applyHighlights(value.attributedString);
    return m_textView;
}

void KnowledgeReadingTextViewCoordinator::update(const KnowledgeReadingTextView& value)
{
    if (!m_textView)
        return;
    m_onScrollPositionChange = value.onScrollPositionChange;
    if (applyContent(value.attributedString))
        m_lastScrolledRange.reset();
    applyHighlights(value.attributedString);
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

size_t KnowledgeReadingTextViewCoordinator::highlightFingerprint(const KnowledgeAttributedText& text)
{
    size_t seed = 0;
    for (const QTextLayout::FormatRange& range : text.characterFormats) {
        if (isFindHighlight(range.format))
            seed = qHashMulti(seed, range.start, range.length, range.format.background().color().rgba());
    }
    return seed;
}

bool KnowledgeReadingTextViewCoordinator::applyContent(const KnowledgeAttributedText& text)
{
    const size_t fingerprint = contentFingerprint(text);
    if (m_hasContent && fingerprint == m_lastContentFingerprint)
        return false;
    m_isApplyingContent = true;
    // A chunk added to the end lays out only the new paragraphs and keeps the reader's place.
    if (!m_hasContent || !appendContent(text)) {
        m_textView->document()->clear();
        insertContent(text, 0);
        m_textView->moveCursor(QTextCursor::Start);
    }
    m_textView->document()->documentLayout()->documentSize(); // lays the text out so scroll ranges are known
    m_isApplyingContent = false;
    m_appliedContent = text;
    m_lastContentFingerprint = fingerprint;
    m_hasContent = true;
    m_hasHighlights = false;
    ++m_contentApplyCount;
    return true;
}

void KnowledgeReadingTextViewCoordinator::insertContent(const KnowledgeAttributedText& text, qsizetype from)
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
    insertContent(text, keep);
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

void KnowledgeReadingTextViewCoordinator::applyHighlights(const KnowledgeAttributedText& text)
{
    const size_t fingerprint = highlightFingerprint(text);
    if (m_hasHighlights && fingerprint == m_lastHighlightFingerprint)
        return;
    m_hasHighlights = true;
    m_lastHighlightFingerprint = fingerprint;
    QList<QTextEdit::ExtraSelection> selections;
    for (const QTextLayout::FormatRange& range : text.characterFormats) {
        if (!isFindHighlight(range.format))
            continue;
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(m_textView->document());
        selection.cursor.setPosition(range.start);
        selection.cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        selection.format.setBackground(range.format.background());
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
    QScrollBar* bar = m_textView->verticalScrollBar();
    if (bar->maximum() <= 1)
        return;
    m_lastReportedFraction = fraction;
    bar->setValue(int(std::lround(bar->maximum() * fraction)));
}
