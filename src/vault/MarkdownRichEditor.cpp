#include "vault/MarkdownRichEditor.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"

#include <QApplication>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFutureWatcher>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPalette>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace {

constexpr char kWikilinkScheme[] = "kavo-wikilink";

// A range limited to a text of `length` units; nothing when it starts past the end.
std::optional<MarkdownTextRange> clampedEditorRange(const MarkdownTextRange& range, qsizetype length)
{
    if (range.location < 0 || range.length < 0 || range.location > length)
        return std::nullopt;
    return MarkdownTextRange{range.location, std::min(range.length, length - range.location)};
}

} // namespace

MarkdownEditorDocumentLayout::MarkdownEditorDocumentLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document)
{
}

QRectF MarkdownEditorDocumentLayout::blockBoundingRect(const QTextBlock& block) const
{
    QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    if (!block.isValid() || !block.isVisible())
        return rect;
    // The base layout stacks lines tightly; the reader's spacing goes after every line.
    QTextLayout* layout = block.layout();
    qreal y = layout->lineCount() > 0 ? layout->lineAt(0).y() : 0;
    const qreal spacing = m_tight && m_tight(block) ? 0 : m_extraLineSpacing;
    // The base layout sets every line at the left margin; a right-to-left paragraph's lines end
    // at the right one.
    const bool rightToLeft = block.textDirection() == Qt::RightToLeft;
    const qreal margin = document()->documentMargin();
    for (int i = 0; i < layout->lineCount(); ++i) {
        QTextLine line = layout->lineAt(i);
        const qreal x = rightToLeft ? margin + std::max<qreal>(0, line.width() - line.naturalTextWidth()) : margin;
        if (line.y() != y || line.x() != x)
            line.setPosition(QPointF(x, y));
        y += line.height() + spacing;
    }
    const qreal bottomMargin = block.next().isValid() ? 0 : margin;
    rect.setHeight(y + reservedHeight(block) + bottomMargin);
    if (m_shownHeights.size() >= kKeptHeights)
        m_shownHeights.clear();
    m_shownHeights.insert(block.blockNumber(), rect.height());
    return rect;
}

void MarkdownEditorDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument* doc = document();
    const int blockCount = doc->blockCount();
    const QTextBlock block = doc->findBlock(from);
    // With as many blocks as before and nothing past this block's end, no block came or went.
    const bool inOneBlock = blockCount == m_knownBlockCount && block.isValid() && block.isVisible()
                            && from + std::max(charsRemoved, charsAdded) <= block.position() + block.length();
    const auto shown = inOneBlock ? m_shownHeights.constFind(block.blockNumber()) : m_shownHeights.cend();
    if (shown == m_shownHeights.cend()) {
        m_shownHeights.clear();
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
        m_knownBlockCount = doc->blockCount();
        return;
    }
    const qreal shownHeight = shown.value();
    QPlainTextDocumentLayout::documentChanged(block.position(), 0, 1);
    if (blockBoundingRect(block).height() != shownHeight)
        requestUpdate();
}

MarkdownRichEditor::MarkdownRichEditor(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_restyler(new MarkdownRestyler(nullptr))
{
    // The restyler outlives the documents it styles: each presented note brings a new one.
    m_restyler->setParent(this);
    setUndoRedoEnabled(true);
    presentText(QString());
    connect(this, &QPlainTextEdit::textChanged, this, &MarkdownRichEditor::textDidChange);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        // A caret that only follows a text put in by the editor itself was placed by nobody.
        if (!m_presenting)
            m_caretPlaced = true;
        revealCursorSpan();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MarkdownRichEditor::paintVisibleFindRanges);
}

MarkdownRichEditor::~MarkdownRichEditor()
{
    discardPendingPresentation();
    // The documents go after this part of the editor; their layouts must not ask it.
    for (QTextDocument* doc : findChildren<QTextDocument*>(Qt::FindDirectChildrenOnly)) {
        if (auto* layout = dynamic_cast<MarkdownEditorDocumentLayout*>(doc->documentLayout()))
            layout->setTightBlock({});
    }
}

QString MarkdownRichEditor::markdown() const
{
    return m_pending ? m_pending->text : plainText();
}

void MarkdownRichEditor::setMarkdown(const QString& text)
{
    discardPendingPresentation();
    if (text.size() >= kBackgroundFillCharacters) {
        presentInBackground(text);
        refreshFindPainting(text);
        return;
    }
    // A long note shows at once: only its first blocks are styled before the first paint, the
    // others when they are edited.
    const bool lazy = MarkdownRestyler::stylesLazily(text.size());
    {
        const QScopedValueRollback presenting(m_presenting, true);
        m_restyler->setDeferringStyles(lazy, kEagerStyledBlocks);
        presentText(text);
        m_restyler->setDeferringStyles(false);
    }
    refreshFindPainting(text);
}

void MarkdownRichEditor::presentInBackground(const QString& text)
{
    // The first screens show now, styled as usual. Qt's insertion of a whole megabyte takes
    // longer than a frame, so it runs on a worker into a document nothing else touches yet.
    qsizetype cut = 0;
    for (int lines = 0; lines < kEagerStyledBlocks + kStylingMarginBlocks && cut >= 0; ++lines)
        cut = text.indexOf(QLatin1Char('\n'), cut + (lines > 0 ? 1 : 0));
    if (cut < 0 || cut > 64 * 1024)
        cut = 64 * 1024;
    {
        const QScopedValueRollback presenting(m_presenting, true);
        m_restyler->setDeferringStyles(true, kEagerStyledBlocks);
        presentText(text.left(cut));
        m_restyler->setDeferringStyles(false);
    }

    PendingPresentation pending;
    pending.text = text;
    pending.document = newEditorDocument(&pending.layout);
    // Attached while the document is empty, the restyler waits for documentPresented.
    pending.restyler = new MarkdownRestyler(nullptr);
    pending.restyler->setParent(this);
    pending.restyler->setConfiguration(m_restyler->configuration());
    pending.restyler->setCollapsedBlock(restylerCollapse());
    pending.restyler->setStylingWindow(std::pair<int, int>{0, kEagerStyledBlocks});
    pending.restyler->setDocument(pending.document);
    QTextDocument* document = pending.document;
    pending.plainText = std::make_shared<QString>();
    pending.fill = QtConcurrent::run([document, text, plain = pending.plainText] {
        // Until it is adopted no other thread reads the document, and it sends no signal.
        const QSignalBlocker quiet(document);
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        cursor.insertText(text);
        cursor.endEditBlock();
        // What the GUI thread would otherwise do over every block when it takes the document:
        // the fence states, and a layout object per block (the view clears each one on taking it).
        MarkdownRestyler::writeFenceStates(document);
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            block.layout();
        *plain = document->toPlainText();
    });
    const quint64 generation = ++m_presentGeneration;
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == m_presentGeneration && m_pending)
            adoptPendingPresentation();
    });
    watcher->setFuture(pending.fill);
    m_pending = std::move(pending);
}

void MarkdownRichEditor::finishPresentation()
{
    if (m_pending)
        adoptPendingPresentation();
}

void MarkdownRichEditor::adoptPendingPresentation()
{
    PendingPresentation pending = std::move(*m_pending);
    m_pending.reset();
    pending.fill.waitForFinished();
    const QScopedValueRollback presenting(m_presenting, true);
    QTextDocument* doc = pending.document;
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    pending.restyler->setStylingWindow(std::pair<int, int>{0, kEagerStyledBlocks});
    pending.restyler->documentPresented(kEagerStyledBlocks, true);

    // The same text goes on where the first screens were: place, selection and scroll stay.
    const QTextCursor place = textCursor();
    const int anchor = place.anchor();
    const int position = place.position();
    const int scroll = verticalScrollBar()->value();
    const bool wasOnScreen = updatesEnabled();
    setUpdatesEnabled(false);
    MarkdownRestyler* previousRestyler = std::exchange(m_restyler, pending.restyler);
    const QPointer<QTextDocument> previous = document();
    m_layout = pending.layout;
    setDocument(doc);
    followDocument(doc, std::move(*pending.plainText));
    setFont(doc->defaultFont());
    m_revealed = {-1, -1};
    QTextCursor cursor(doc);
    cursor.setPosition(std::min(anchor, doc->characterCount() - 1));
    cursor.setPosition(std::min(position, doc->characterCount() - 1), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    revealCursorSpan();
    verticalScrollBar()->setValue(scroll);
    setUpdatesEnabled(wasOnScreen);
    // The old restyler lets go of the old document's styles as it goes.
    delete previousRestyler;
    if (previous && previous != doc && previous->parent() == this)
        previous->deleteLater();
    paintVisibleFindRanges();
    viewport()->update();
}

void MarkdownRichEditor::discardPendingPresentation()
{
    if (!m_pending)
        return;
    PendingPresentation pending = std::move(*m_pending);
    m_pending.reset();
    ++m_presentGeneration;
    // A text presented afresh (or the editor going) outruns the fill: it ends before its
    // document goes.
    pending.fill.waitForFinished();
    // The document first: a restyler that still has one clears its styles block by block.
    delete pending.document;
    delete pending.restyler;
}

void MarkdownRichEditor::syncMarkdown(const QString& text)
{
    finishPresentation();
    const QString current = markdown();
    if (current == text)
        return;
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(current.size(), text.size());
    while (prefix < shorter && current.at(prefix) == text.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && current.at(current.size() - 1 - suffix) == text.at(text.size() - 1 - suffix))
        ++suffix;
    QTextCursor cursor(document());
    cursor.setPosition(int(prefix));
    cursor.setPosition(int(current.size() - suffix), QTextCursor::KeepAnchor);
    {
        const QScopedValueRollback presenting(m_presenting, true);
        cursor.insertText(text.mid(prefix, text.size() - suffix - prefix));
    }
    refreshFindPainting(text);
    viewport()->update();
}

QTextDocument* MarkdownRichEditor::newEditorDocument(MarkdownEditorDocumentLayout** layout)
{
    auto* doc = new QTextDocument(this);
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(12);
    doc->setDefaultFont(typographyFont());
    *layout = new MarkdownEditorDocumentLayout(doc);
    (*layout)->setExtraLineSpacing(typographyLineSpacing());
    (*layout)->setReservation(m_reservation);
    (*layout)->setTightBlock([this](const QTextBlock& block) { return m_restyler->isCollapsed(block); });
    doc->setDocumentLayout(*layout);
    return doc;
}

void MarkdownRichEditor::presentText(const QString& text)
{
    // The text is put into a fresh document with the restyler attached and only then handed to
    // the view, which lays out only the blocks it shows.
    MarkdownEditorDocumentLayout* layout = nullptr;
    QTextDocument* doc = newEditorDocument(&layout);
    // A long text is styled where it is seen; a short one everywhere.
    const bool lazy = MarkdownRestyler::stylesLazily(text.size());
    m_restyler->setStylingWindow(lazy ? std::optional<std::pair<int, int>>({0, kEagerStyledBlocks}) : std::nullopt);
    m_restyler->setDocument(doc);
    if (!text.isEmpty()) {
        {
            // Only the restyler listens yet; it styles once the text is in, not block by block.
            const QSignalBlocker quiet(doc);
            QTextCursor cursor(doc);
            cursor.insertText(text);
        }
        m_restyler->documentPresented(kEagerStyledBlocks);
    }
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    // The view deletes a document it owns itself; ours go with the next one.
    const QPointer<QTextDocument> previous = document();
    m_layout = layout;
    setDocument(doc);
    followDocument(doc, std::nullopt);
    if (previous && previous != doc && previous->parent() == this)
        previous->deleteLater();
    setFont(doc->defaultFont());
    // The new text's cursor starts at its top, which was styled before it had one. Nothing
    // shows its source until the caret is put somewhere: a note opens the way it was left,
    // also one that starts with a table.
    m_revealed = {-1, -1};
    m_caretPlaced = false;
    revealCursorSpan();
}

void MarkdownRichEditor::setConfiguration(const MarkdownRestyler::Configuration& configuration)
{
    {
        // Restyling and typography are no edits of the user's.
        const QScopedValueRollback presenting(m_presenting, true);
        const MarkdownRestyler::Configuration previous = m_restyler->configuration();
        // Another styling or typography applies to the whole text, once it is in.
        if (!previous.stylesAlike(configuration) || previous.typography != configuration.typography)
            finishPresentation();
        if (m_pending)
            m_pending->restyler->setConfiguration(configuration);
        if (m_restyler->setConfiguration(configuration) && MarkdownRestyler::stylesLazily(document()->characterCount())) {
            // A long text is presented afresh in the new styling, where the user was.
            const int position = textCursor().position();
            const int scroll = verticalScrollBar()->value();
            const QString text = toPlainText();
            const bool caretPlaced = m_caretPlaced;
            m_restyler->setDeferringStyles(true, kEagerStyledBlocks);
            presentText(text);
            m_restyler->setDeferringStyles(false);
            m_caretPlaced = caretPlaced;
            QTextCursor cursor(document());
            cursor.setPosition(std::min(position, int(text.size())));
            setTextCursor(cursor);
            verticalScrollBar()->setValue(scroll);
        }
        QPalette p = palette();
        if (configuration.textColor.isValid())
            p.setColor(QPalette::Text, configuration.textColor);
        setPalette(p);
        if (previous.typography != configuration.typography || previous.baseDynamicSize != configuration.baseDynamicSize
            || previous.isSourceMode != configuration.isSourceMode)
            applyTypography();
    }
    refreshFindPainting(markdown());
}

QFont MarkdownRichEditor::typographyFont() const
{
    const MarkdownRestyler::Configuration& c = m_restyler->configuration();
    const qreal size = c.bodyPointSize();
    if (c.isSourceMode || c.typography.isSourcePresentation) {
        QFont font = KavoFonts::monospaced();
        font.setPointSizeF(size);
        return font;
    }
    return knowledgeReaderFont(c.typography.fontChoice, false, size);
}

qreal MarkdownRichEditor::typographyLineSpacing() const
{
    return knowledgeReaderExtraLineSpacing(m_restyler->configuration().typography.lineSpacing);
}

void MarkdownRichEditor::applyTypography()
{
    const QFont font = typographyFont();
    document()->setDefaultFont(font);
    setFont(font);
    // Spacing belongs to the layout, not the text: no edit, nothing in the undo history.
    if (m_layout)
        m_layout->setExtraLineSpacing(typographyLineSpacing());
    relayoutReservations();
}

void MarkdownRichEditor::setBlockReservation(MarkdownEditorDocumentLayout::Reservation reservation)
{
    m_reservation = std::move(reservation);
    if (m_layout)
        m_layout->setReservation(m_reservation);
    relayoutReservations();
}

void MarkdownRichEditor::setCollapsedBlocks(MarkdownRestyler::CollapsedBlock collapsed, BlockSpan span)
{
    m_collapsed = std::move(collapsed);
    m_span = std::move(span);
    m_restyler->setCollapsedBlock(restylerCollapse());
    if (m_pending)
        m_pending->restyler->setCollapsedBlock(restylerCollapse());
    m_revealed = {-1, -1};
    revealCursorSpan();
}

MarkdownRestyler::CollapsedBlock MarkdownRichEditor::restylerCollapse()
{
    if (!m_collapsed)
        return {};
    return [this](const QTextBlock& block) { return !isRevealed(block) && m_collapsed(block); };
}

bool MarkdownRichEditor::isRevealed(const QTextBlock& block) const
{
    // Read while a pending document is filled too: only the shown one has the cursor.
    if (block.document() != document())
        return false;
    const int number = block.blockNumber();
    return number >= m_revealed.first && number <= m_revealed.second;
}

void MarkdownRichEditor::revealCursorSpan()
{
    if (!m_collapsed)
        return;
    const QTextBlock block = textCursor().block();
    std::pair<int, int> span{-1, -1};
    if (m_caretPlaced)
        span = m_span ? m_span(block) : std::pair<int, int>{block.blockNumber(), block.blockNumber()};
    if (span == m_revealed)
        return;
    const std::pair<int, int> previous = std::exchange(m_revealed, span);
    // Restyling is no edit of the user's.
    const QScopedValueRollback presenting(m_presenting, true);
    for (const auto& [first, last] : {previous, span}) {
        for (int number = std::max(first, 0); number <= last; ++number) {
            const QTextBlock shown = document()->findBlockByNumber(number);
            if (!shown.isValid())
                break;
            if (m_collapsed(shown))
                m_restyler->rehighlightBlock(shown);
        }
    }
}

void MarkdownRichEditor::placeCaret()
{
    if (std::exchange(m_caretPlaced, true))
        return;
    revealCursorSpan();
}

void MarkdownRichEditor::relayoutReservations()
{
    // Heights are read from the layout at every paint: nothing to lay out again.
    viewport()->update();
}

QRectF MarkdownRichEditor::blockRectInViewport(const QTextBlock& block) const
{
    return blockBoundingGeometry(block).translated(contentOffset());
}

QRectF MarkdownRichEditor::blockRectBelow(const QRectF& above, const QTextBlock& block) const
{
    QRectF rect = blockBoundingRect(block);
    rect.moveTopLeft(QPointF(above.left(), above.bottom()));
    return rect;
}

void MarkdownRichEditor::styleBlocksInView()
{
    if (!MarkdownRestyler::stylesLazily(document()->characterCount()) || m_restyler->configuration().isSourceMode)
        return;
    const QTextBlock first = firstVisibleBlock();
    if (!first.isValid())
        return;
    // What is on screen (and a margin) is styled before it is drawn; styling can change heights,
    // so the screen is measured again until nothing on it waits.
    for (int pass = 0; pass < 3; ++pass) {
        const int top = std::max(0, first.blockNumber() - kStylingMarginBlocks);
        QTextBlock last = first;
        qreal y = blockRectInViewport(first).top();
        const qreal bottom = viewport()->height();
        while (last.next().isValid() && y < bottom) {
            y += blockBoundingRect(last).height();
            last = last.next();
        }
        const int lastNumber = std::min(document()->blockCount() - 1, last.blockNumber() + kStylingMarginBlocks);
        m_restyler->setStylingWindow(std::pair<int, int>{top, lastNumber});
        m_restyler->refreshFenceStates(lastNumber);
        bool waiting = false;
        for (QTextBlock block = document()->findBlockByNumber(top); block.isValid() && block.blockNumber() <= lastNumber;
             block = block.next()) {
            if (MarkdownRestyler::isUnstyled(block)) {
                waiting = true;
                break;
            }
        }
        if (!waiting)
            return;
        const QScopedValueRollback presenting(m_presenting, true);
        m_restyler->styleUnstyledBlocks(document()->findBlockByNumber(top), document()->findBlockByNumber(lastNumber));
    }
}

void MarkdownRichEditor::paintEvent(QPaintEvent* event)
{
    styleBlocksInView();
    QPlainTextEdit::paintEvent(event);
}

void MarkdownRichEditor::setTransparentBackground(bool transparent)
{
    viewport()->setAutoFillBackground(!transparent);
    QPalette p = palette();
    p.setColor(QPalette::Base, transparent ? QColor(Qt::transparent) : QApplication::palette(this).color(QPalette::Base));
    setPalette(p);
    setFrameShape(transparent ? QFrame::NoFrame : QFrame::StyledPanel);
}

void MarkdownRichEditor::applyFormatCommand(const std::optional<MarkdownFormatCommand>& command)
{
    if (!command || command->id == m_lastCommandID || isReadOnly())
        return;
    finishPresentation();
    m_lastCommandID = command->id;
    const QTextCursor selection = textCursor();
    const MarkdownFormatEdit edit =
        markdownFormatEdit(plainText(), selection.selectionStart(), selection.selectionEnd(), command->action);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(int(edit.start));
    cursor.setPosition(int(edit.end), QTextCursor::KeepAnchor);
    cursor.insertText(edit.replacement);
    cursor.endEditBlock();
    QTextCursor result(document());
    result.setPosition(int(edit.selectionStart));
    result.setPosition(int(edit.selectionEnd), QTextCursor::KeepAnchor);
    setTextCursor(result);
    ensureCursorVisible();
    setFocus(Qt::OtherFocusReason);
}

void MarkdownRichEditor::setFindStorageSync(FindStorageSync sync)
{
    m_findStorageSync = std::move(sync);
    refreshFindPainting(markdown());
}

void MarkdownRichEditor::scrollToFindRange(const QUuid& token, const std::optional<MarkdownTextRange>& range)
{
    if (token == m_lastFindToken || !range)
        return;
    m_lastFindToken = token;
    finishPresentation();
    const std::optional<MarkdownTextRange> target = clampedEditorRange(*range, document()->characterCount() - 1);
    if (!target)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(int(target->location));
    cursor.setPosition(int(target->end()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void MarkdownRichEditor::textDidChange()
{
    if (m_presenting)
        return;
    const QString text = plainText();
    refreshFindPainting(text);
    emit markdownEdited(text);
}

const QString& MarkdownRichEditor::plainText() const
{
    if (!m_plainText)
        m_plainText = toPlainText();
    return *m_plainText;
}

void MarkdownRichEditor::followDocument(QTextDocument* document, std::optional<QString> plainText)
{
    m_plainText = std::move(plainText);
    connect(document, &QTextDocument::contentsChange, this, &MarkdownRichEditor::followContentsChange);
}

void MarkdownRichEditor::followContentsChange(int position, int removed, int added)
{
    if (!m_plainText || sender() != document())
        return;
    QString& text = *m_plainText;
    const qsizetype length = document()->characterCount() - 1;
    // A change that reaches the document's end is told with the end's own separator.
    const qsizetype cut = std::min<qsizetype>(removed, text.size() - position);
    const qsizetype put = std::min<qsizetype>(added, length - position);
    if (position < 0 || cut < 0 || put < 0 || text.size() - cut + put != length) {
        m_plainText.reset(); // read afresh when next asked
        return;
    }
    QTextCursor range(document());
    range.setPosition(position);
    range.setPosition(int(position + put), QTextCursor::KeepAnchor);
    QString inserted = range.selectedText();
    // As toPlainText() reads them.
    for (QChar& c : inserted) {
        switch (c.unicode()) {
        case 0xfdd0: // the start and end of a frame
        case 0xfdd1:
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            c = u'\n';
            break;
        case QChar::Nbsp:
            c = u' ';
            break;
        default:
            break;
        }
    }
    // A restyle changes formats only: the text, shared with whoever was told it, stays as it is.
    if (cut == put && QStringView(text).sliced(position, cut) == inserted)
        return;
    if (text.isDetached()) {
        text.replace(position, cut, inserted);
        return;
    }
    // Whoever was told the text keeps it: the new one is written once, not copied and then moved.
    QString edited;
    edited.reserve(length);
    edited.append(QStringView(text).first(position)).append(inserted).append(QStringView(text).sliced(position + cut));
    text = std::move(edited);
}

void MarkdownRichEditor::refreshFindPainting(const QString& text)
{
    const MarkdownRestyler::Configuration& c = m_restyler->configuration();
    QList<MarkdownTextRange> ranges = c.findHighlightRanges;
    std::optional<MarkdownTextRange> active = c.activeFindRange;
    if (m_findStorageSync) {
        if (std::optional<FindHighlights> synced = m_findStorageSync(text)) {
            ranges = synced->first;
            active = synced->second;
        }
    }
    m_paintedFindRanges = ranges;
    m_paintedActiveFindRange = active;

    paintVisibleFindRanges();
}

void MarkdownRichEditor::paintVisibleFindRanges()
{
    // Nothing to paint and nothing painted: no need to find what is on screen.
    if (m_paintedFindRanges.isEmpty() && !m_paintedActiveFindRange && extraSelections().isEmpty())
        return;
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QColor orange = KavoSystemColors::orange(look);
    QTextCharFormat match;
    match.setBackground(withAlpha(QColor(255, 214, 10), look == KavoAppearance::Dark ? 0.35 : 0.45));
    QTextCharFormat current;
    current.setBackground(withAlpha(orange, 0.8));
    current.setForeground(QColor(Qt::black));

    // Only what is on screen (and a small margin) becomes a selection: a long note can have
    // thousands of matches, and scrolling paints the next ones. Each selection off screen costs
    // a layout of its line on every keystroke, so the margin stays small.
    constexpr qsizetype kMargin = 1024;
    const qsizetype length = document()->characterCount() - 1;
    const qsizetype first = std::max<qsizetype>(0, cursorForPosition(QPoint(0, 0)).position() - kMargin);
    const qsizetype last =
        cursorForPosition(QPoint(viewport()->width(), viewport()->height())).position() + kMargin;
    QList<QTextEdit::ExtraSelection> selections;
    auto add = [&](const MarkdownTextRange& range, const QTextCharFormat& format) {
        const std::optional<MarkdownTextRange> r = clampedEditorRange(range, length);
        if (!r || r->length == 0)
            return;
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(int(r->location));
        selection.cursor.setPosition(int(r->end()), QTextCursor::KeepAnchor);
        selection.format = format;
        selections.append(selection);
    };
    auto it = std::lower_bound(m_paintedFindRanges.cbegin(), m_paintedFindRanges.cend(), first,
                               [](const MarkdownTextRange& range, qsizetype at) { return range.end() < at; });
    for (; it != m_paintedFindRanges.cend() && it->location <= last; ++it) {
        if (*it != m_paintedActiveFindRange)
            add(*it, match);
    }
    if (m_paintedActiveFindRange)
        add(*m_paintedActiveFindRange, current);
    setExtraSelections(selections);
}

QUrl MarkdownRichEditor::linkAtViewportPoint(const QPoint& point) const
{
    const QTextCursor cursor = cursorForPosition(point);
    const QTextBlock block = cursor.block();
    if (!block.isValid())
        return {};
    const int inBlock = cursor.position() - block.position();
    // The cursor lands between characters; the character under the point is the one after it
    // unless the point is past the middle of the character before.
    QUrl url = m_restyler->linkAt(block.text(), inBlock);
    if (url.isEmpty() && inBlock > 0)
        url = m_restyler->linkAt(block.text(), inBlock - 1);
    return url;
}

void MarkdownRichEditor::mousePressEvent(QMouseEvent* event)
{
    m_pressPoint.reset();
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier)
        m_pressPoint = event->position().toPoint();
    QPlainTextEdit::mousePressEvent(event);
    // A click where the caret already is places it too.
    placeCaret();
}

void MarkdownRichEditor::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<QPoint> press = std::exchange(m_pressPoint, std::nullopt);
    QPlainTextEdit::mouseReleaseEvent(event);
    if (!press || event->button() != Qt::LeftButton || textCursor().hasSelection()
        || (event->position().toPoint() - *press).manhattanLength() >= QApplication::startDragDistance())
        return;
    const QUrl url = linkAtViewportPoint(event->position().toPoint());
    if (url.isEmpty())
        return;
    if (url.scheme() == QLatin1String(kWikilinkScheme)) {
        if (m_wikilinkHandler) {
            m_wikilinkHandler(url);
            return;
        }
    }
    emit linkActivated(url);
}

void MarkdownRichEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    paintVisibleFindRanges();
}

void MarkdownRichEditor::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    emit editorFocusChanged(true);
}

void MarkdownRichEditor::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    emit editorFocusChanged(false);
}

void MarkdownRichEditor::keyPressEvent(QKeyEvent* event)
{
    // Tab types into the note; Shift+Tab and Ctrl+Tab (with Shift: backwards) leave it, as in a
    // desktop text view, so the keyboard is never held here. The editor's own override refuses
    // to leave.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers().testFlag(Qt::ControlModifier) || event->key() == Qt::Key_Backtab)) {
        const bool forward = event->key() == Qt::Key_Tab && !event->modifiers().testFlag(Qt::ShiftModifier);
        QWidget::focusNextPrevChild(forward);
        event->accept();
        return;
    }
    finishPresentation();
    // A key that leaves the caret where it is (Delete at the start, say) edits what is there:
    // its source shows first.
    placeCaret();
    QPlainTextEdit::keyPressEvent(event);
}

void MarkdownRichEditor::inputMethodEvent(QInputMethodEvent* event)
{
    finishPresentation();
    QPlainTextEdit::inputMethodEvent(event);
}

void MarkdownRichEditor::insertFromMimeData(const QMimeData* source)
{
    finishPresentation();
    QPlainTextEdit::insertFromMimeData(source);
    // The caret's new line may reveal (and so resize) what it landed in after the base view
    // scrolled to it: it is brought into view again once that is laid out.
    QMetaObject::invokeMethod(this, [this] { ensureCursorVisible(); }, Qt::QueuedConnection);
}

void MarkdownRichEditor::dropEvent(QDropEvent* event)
{
    finishPresentation();
    QPlainTextEdit::dropEvent(event);
}
