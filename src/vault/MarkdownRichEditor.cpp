#include "vault/MarkdownRichEditor.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeController.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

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

MarkdownRichEditor::MarkdownRichEditor(QWidget* parent)
    : QTextEdit(parent)
    , m_restyler(new MarkdownRestyler(document()))
{
    // The restyler outlives the documents it styles: each presented note brings a new one.
    m_restyler->setParent(this);
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    document()->setDocumentMargin(12);
    connect(this, &QTextEdit::textChanged, this, &MarkdownRichEditor::textDidChange);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MarkdownRichEditor::paintVisibleFindRanges);
}

void MarkdownRichEditor::setMarkdown(const QString& text)
{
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

void MarkdownRichEditor::presentText(const QString& text)
{
    // The text is put into a fresh document before any layout exists, with the typography's
    // block format and the restyler attached, and only then handed to the view: laying out and
    // styling a long note block by block after the fact would cost far more than the insertion.
    auto* doc = new QTextDocument(this);
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(document()->documentMargin());
    doc->setDefaultFont(typographyFont());
    m_restyler->setDocument(doc);
    QTextCursor cursor(doc);
    cursor.setBlockFormat(typographyBlockFormat());
    cursor.insertText(text);
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    // The view deletes a document it owns itself; ours go with the next one.
    const QPointer<QTextDocument> previous = document();
    setDocument(doc);
    if (previous && previous->parent() == this)
        previous->deleteLater();
    setFont(doc->defaultFont());
}

void MarkdownRichEditor::setConfiguration(const MarkdownRestyler::Configuration& configuration)
{
    {
        // Restyling and typography are no edits of the user's.
        const QScopedValueRollback presenting(m_presenting, true);
        const MarkdownRestyler::Configuration previous = m_restyler->configuration();
        if (m_restyler->setConfiguration(configuration) && MarkdownRestyler::stylesLazily(document()->characterCount())) {
            // A long text is presented afresh in the new styling, where the user was.
            const int position = textCursor().position();
            const int scroll = verticalScrollBar()->value();
            const QString text = toPlainText();
            m_restyler->setDeferringStyles(true, kEagerStyledBlocks);
            presentText(text);
            m_restyler->setDeferringStyles(false);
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
    refreshFindPainting(toPlainText());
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

QTextBlockFormat MarkdownRichEditor::typographyBlockFormat() const
{
    QTextBlockFormat spacing;
    spacing.setLineHeight(knowledgeReaderExtraLineSpacing(m_restyler->configuration().typography.lineSpacing),
                          QTextBlockFormat::LineDistanceHeight);
    return spacing;
}

void MarkdownRichEditor::applyTypography()
{
    const QFont font = typographyFont();
    document()->setDefaultFont(font);
    setFont(font);

    // Line spacing is a block property; setting it is no edit of the user's, so it stays out of
    // the undo history (which it clears when the text is already there).
    const bool undo = document()->isUndoRedoEnabled();
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(typographyBlockFormat());
    document()->setUndoRedoEnabled(undo);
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
    m_lastCommandID = command->id;
    const QTextCursor selection = textCursor();
    const MarkdownFormatEdit edit =
        markdownFormatEdit(toPlainText(), selection.selectionStart(), selection.selectionEnd(), command->action);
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
    refreshFindPainting(toPlainText());
}

void MarkdownRichEditor::scrollToFindRange(const QUuid& token, const std::optional<MarkdownTextRange>& range)
{
    if (token == m_lastFindToken || !range)
        return;
    m_lastFindToken = token;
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
    const QString text = toPlainText();
    refreshFindPainting(text);
    emit markdownEdited(text);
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
    const KavoAppearance look = ThemeController::currentAppearance();
    const QColor orange = KavoSystemColors::orange(look);
    QTextCharFormat match;
    match.setBackground(withAlpha(QColor(255, 214, 10), look == KavoAppearance::Dark ? 0.35 : 0.45));
    QTextCharFormat current;
    current.setBackground(withAlpha(orange, 0.8));
    current.setForeground(QColor(Qt::black));

    // Only what is on screen (and a margin) becomes a selection: a long note can have thousands
    // of matches, and scrolling paints the next ones.
    constexpr qsizetype kMargin = 4096;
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
    QTextEdit::mousePressEvent(event);
}

void MarkdownRichEditor::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<QPoint> press = std::exchange(m_pressPoint, std::nullopt);
    QTextEdit::mouseReleaseEvent(event);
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
    QTextEdit::resizeEvent(event);
    paintVisibleFindRanges();
}

void MarkdownRichEditor::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    emit editorFocusChanged(true);
}

void MarkdownRichEditor::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    emit editorFocusChanged(false);
}
