#include "quickpanel/QuickPanelComposerTextView.h"

#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerPasteboard.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>

QuickPanelComposerTextView::QuickPanelComposerTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("QuickMessageInput"));
    setAccessibleName(QStringLiteral("Quick message input"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The field grows to three lines; longer text scrolls with the cursor, without a scroller.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(3);
    // Before anyone else hears of a change, so that they read the new text.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { m_text.forget(); });
    QFont body = font();
    body.setPixelSize(13);
    setFont(body);
    setAcceptDrops(true);
}

QSize QuickPanelComposerTextView::sizeHint() const
{
    return QSize(200, 27);
}

void QuickPanelComposerTextView::applyBoundText(const QString& text)
{
    const QString& shown = this->text();
    if (shown == text)
        return;
    if (hasFocus() && ChatTextView::differOnlyByPrefix(shown, text))
        return;
    const QSignalBlocker blocker(this);
    setPlainText(text);
    m_text.forget();
    moveCursor(QTextCursor::End);
}

void QuickPanelComposerTextView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ShiftModifier) {
            insertPlainText(QStringLiteral("\n"));
        } else if (!(event->modifiers() & Qt::ControlModifier)) {
            if (onEnterSend)
                onEnterSend();
        } else {
            event->ignore(); // Ctrl+Return belongs to the capture button
            return;
        }
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool QuickPanelComposerTextView::canInsertFromMimeData(const QMimeData* source) const
{
    return source && (pasteboardHasAttachableContent(*source) || QPlainTextEdit::canInsertFromMimeData(source));
}

bool QuickPanelComposerTextView::attachFrom(const QMimeData& source, bool preferText)
{
    const QList<QUrl> files = pasteboardFileURLs(source);
    if (!files.isEmpty()) {
        QTimer::singleShot(0, this, [this, files] {
            if (onAttachFileURLs)
                onAttachFileURLs(files, false);
        });
        return true;
    }
    if (preferText && source.hasText())
        return false;
    const QList<QUrl> written = pasteboardImageFileURLs(source, pastePrefix);
    if (written.isEmpty())
        return false;
    QTimer::singleShot(0, this, [this, written] {
        if (onAttachFileURLs)
            onAttachFileURLs(written, true);
    });
    return true;
}

void QuickPanelComposerTextView::insertFromMimeData(const QMimeData* source)
{
    // Files win over text, and text wins over images.
    if (source && attachFrom(*source, true))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void QuickPanelComposerTextView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data && (!pasteboardFileURLs(*data).isEmpty() || pasteboardHasImage(*data))) {
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void QuickPanelComposerTextView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data && attachFrom(*data, false)) {
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dropEvent(event);
}
