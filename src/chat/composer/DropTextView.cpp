#include "chat/composer/DropTextView.h"

#include "chat/composer/ComposerPasteboard.h"
#include "chat/composer/ComposerPasteboardAction.h"
#include "chat/composer/PasteboardLinkSources.h"
#include "design/AccessibleNameFallback.h"
#include "text/FocusKeeper.h"
#include "text/LinkExtraction.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

DropTextView::DropTextView(QWidget* parent) : QTextEdit(parent)
{
    // Bubbles never take the focus from the composer unless the user clicks them.
    FocusKeeper::mark(this);
    AccessibleNameFallback::apply(this);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The document tells of a change before it lays the change out.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        chooseWrapMode(position, added);
        keepShapedParagraphs(position, added);
    });
    // Tab moves on to the next control, as in every other field; a pasted tab still lands.
    setTabChangesFocus(true);
    setUndoRedoEnabled(true);
    setAcceptDrops(true);

    QFont font = QGuiApplication::font();
    font.setPixelSize(14);
    setFont(font);
    document()->setDefaultFont(font);
    // The line padding lies inside the document; the rest of the inset around the viewport.
    document()->setDocumentMargin(kLinePadding);
    setViewportMargins(kInsetHorizontal, kInsetVertical - kLinePadding, kInsetHorizontal,
                       kInsetVertical - kLinePadding);

    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
}

void DropTextView::setPlaceholderString(const QString& placeholder)
{
    if (m_placeholderString == placeholder)
        return;
    m_placeholderString = placeholder;
    AccessibleNameFallback::apply(this);
    viewport()->update();
}

namespace {

bool holdsLongRun(const QString& text)
{
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > DropTextView::kLongestWordWrappedRun)
            return true;
    }
    return false;
}

} // namespace

void DropTextView::chooseWrapMode(int position, int added)
{
    QTextDocument* doc = document();
    const bool anywhere = wordWrapMode() == QTextOption::WrapAnywhere;
    bool needed = false;
    if (anywhere) {
        // Only the whole text tells whether the last long run is gone.
        for (QTextBlock block = doc->begin(); block.isValid() && !needed; block = block.next())
            needed = holdsLongRun(block.text());
    } else {
        // A run lies within one block: only the blocks the change touched can have gained one.
        const QTextBlock last = doc->findBlock(position + added);
        for (QTextBlock block = doc->findBlock(position); block.isValid() && !needed; block = block.next()) {
            needed = holdsLongRun(block.text());
            if (block == last)
                break;
        }
    }
    if (needed != anywhere)
        setWordWrapMode(needed ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void DropTextView::keepShapedParagraphs(int position, int added)
{
    const QTextBlock last = document()->findBlock(position + added);
    const bool keep = document()->characterCount() <= kLongestTextShapedKept;
    for (QTextBlock block = document()->findBlock(position); block.isValid(); block = block.next()) {
        block.layout()->setCacheEnabled(keep && block.length() <= kLongestShapedParagraphKept);
        if (block == last)
            break;
    }
}

bool DropTextView::isInsideComposer(const QWidget* widget)
{
    return FocusKeeper::holds(widget);
}

bool DropTextView::showsPlaceholder() const
{
    // Asked at every paint: read up to the first character that is not blank, not a copy of the text.
    const QTextDocument* doc = document();
    const int end = doc->characterCount() - 1;
    for (int position = 0; position < end; ++position) {
        if (!isLinkTrimCharacter(doc->characterAt(position)))
            return false;
    }
    return true;
}

void DropTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    if (onFocusChange)
        onFocusChange(true);
}

void DropTextView::focusOutEvent(QFocusEvent* event)
{
    if (onFocusChange)
        onFocusChange(false);
    QTextEdit::focusOutEvent(event);
}

void DropTextView::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    if (!showsPlaceholder() || m_placeholderString.isEmpty())
        return;
    QPainter painter(viewport());
    QColor color = palette().color(QPalette::Text);
    color.setAlphaF(0.3);
    painter.setPen(color);
    painter.setFont(font());
    const qreal margin = document()->documentMargin();
    const QRectF area(margin, margin, viewport()->width() - 2 * margin, viewport()->height() - margin);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_placeholderString);
}

int DropTextView::widthShowingPlaceholder() const
{
    const qreal margin = document()->documentMargin();
    const QMargins around = viewportMargins();
    return fontMetrics().horizontalAdvance(m_placeholderString) + int(std::ceil(2 * margin)) + 2 * frameWidth()
           + around.left() + around.right();
}

void DropTextView::insertLinkAtSelection(const QUrl& link)
{
    textCursor().insertText(displayStringWithoutCredentials(link));
}

void DropTextView::handFiles(const QList<QUrl>& files)
{
    if (onFileDrop)
        onFileDrop(files);
}

void DropTextView::insertOrCaptureLink(const QUrl& link)
{
    if (shouldTurnPasteIntoLinkPrompt(toPlainText(), absoluteLinkString(link)))
        captureLink(link);
    else
        insertLinkAtSelection(link);
}

void DropTextView::captureLink(const QUrl& link)
{
    const QString prompt = linkPromptText(link);
    if (onHTTPURLCapture)
        onHTTPURLCapture(link);
    if (toPlainText() == prompt)
        return;
    // Through the cursor, so the change can be undone and reaches the text binding.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(prompt);
    setTextCursor(cursor);
}

bool DropTextView::canPasteNow() const
{
    if (isReadOnly() || !hasFocus())
        return false;
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    return clipboard && (pasteboardHasAttachableContent(*clipboard) || preferredLinkOnPasteboard(*clipboard));
}

void DropTextView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && ComposerPasteboardAction::acceptsDrop(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QTextEdit::dragEnterEvent(event);
}

void DropTextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() && ComposerPasteboardAction::acceptsDrop(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QTextEdit::dragMoveEvent(event);
}

void DropTextView::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (!mime) {
        QTextEdit::dropEvent(event);
        return;
    }
    const ComposerPasteboardAction action = ComposerPasteboardAction::decideDrop(*mime, imageAttachmentsBlocked);
    using Kind = ComposerPasteboardAction::Kind;
    switch (action.kind) {
    case Kind::ordinary: {
        const QScopedValueRollback ordinary(m_inOrdinaryDrop, true);
        QTextEdit::dropEvent(event);
        return;
    }
    default:
        applyLinkOrFiles(action);
        break;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool DropTextView::canInsertFromMimeData(const QMimeData* source) const
{
    if (!source)
        return false;
    return QTextEdit::canInsertFromMimeData(source) || pasteboardHasAttachableContent(*source)
           || preferredLinkOnPasteboard(*source).has_value();
}

void DropTextView::insertOrdinary(const QMimeData* source)
{
    // Switched before the insertion, the mode costs one layout of the text instead of two.
    if (source && wordWrapMode() != QTextOption::WrapAnywhere && holdsLongRun(source->text()))
        setWordWrapMode(QTextOption::WrapAnywhere);
    QTextEdit::insertFromMimeData(source);
}

void DropTextView::insertFromMimeData(const QMimeData* source)
{
    if (!source || m_inOrdinaryDrop) {
        insertOrdinary(source);
        return;
    }
    const ComposerPasteboardAction action = ComposerPasteboardAction::decidePaste(*source, imageAttachmentsBlocked);
    using Kind = ComposerPasteboardAction::Kind;
    if (action.kind == Kind::ordinary)
        insertOrdinary(source);
    else
        applyLinkOrFiles(action);
}

// Drop and paste share what happens to a link or files; only ordinary content differs.
void DropTextView::applyLinkOrFiles(const ComposerPasteboardAction& action)
{
    using Kind = ComposerPasteboardAction::Kind;
    switch (action.kind) {
    case Kind::ordinary:
        break;
    case Kind::captureLink:
        captureLink(action.link);
        break;
    case Kind::insertLink:
        insertLinkAtSelection(action.link);
        break;
    case Kind::insertOrCaptureLink:
        insertOrCaptureLink(action.link);
        break;
    case Kind::attachFiles:
        handFiles(action.files);
        break;
    }
}

void DropTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    const bool canPaste = canPasteNow();
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste"))
            action->setEnabled(canPaste);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
