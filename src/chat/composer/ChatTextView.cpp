#include "chat/composer/ChatTextView.h"

#include "chat/composer/DropTextView.h"
#include "design/ThemeLookup.h"
#include "platform/AccessibleGroup.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

ChatTextView::ChatTextView(QWidget* parent) : QWidget(parent), m_textView(new DropTextView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(m_textView);
    // Taking the focus as its field does lets the host place the two in its Tab order; a screen
    // reader hears only the field take it, not an unnamed holder around it.
    setFocusPolicy(m_textView->focusPolicy());
    AccessibleGroup::handFocusToProxy(this);

    m_textView->installEventFilter(this);
    connect(m_textView, &QTextEdit::textChanged, this, &ChatTextView::textDidChange);
    installCallbacks();
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        if (!m_textView)
            return;
        QPalette pal = m_textView->palette();
        pal.setColor(QPalette::Text, theme.ink.primary);
        m_textView->setPalette(pal);
    });
    QTimer::singleShot(0, this, &ChatTextView::recalculateHeight);
}

void ChatTextView::installCallbacks()
{
    QPointer<ChatTextView> self(this);
    m_textView->onFileDrop = [self](const QList<QUrl>& files) {
        QTimer::singleShot(0, self, [self, files] {
            if (self && self->onFileDrop)
                self->onFileDrop(files);
        });
    };
    m_textView->onHTTPURLCapture = [self](const QUrl& link) {
        if (self && self->onHTTPURLCapture)
            self->onHTTPURLCapture(link);
    };
    m_textView->onFocusChange = [self](bool focused) {
        QTimer::singleShot(0, self, [self, focused] {
            if (self && self->onFocusChange)
                self->onFocusChange(focused);
        });
    };
}

bool ChatTextView::differOnlyByPrefix(const QString& a, const QString& b)
{
    if (a == b || a.isEmpty() || b.isEmpty())
        return false;
    return a.startsWith(b) || b.startsWith(a);
}

void ChatTextView::apply(const Inputs& inputs)
{
    if (!m_textView)
        return;
    {
        const QScopedValueRollback updating(m_isUpdating, true);
        const QString current = fieldText();
        if (current != inputs.text) {
            // A typing user is ahead of the binding by a few characters at the end: keep theirs.
            // A host that hands back the text it already had has not changed it: what was typed
            // since (its writes still on their way) stays, focused or not.
            const bool keep = inputs.text == m_boundText
                || (m_textView->hasFocus() && differOnlyByPrefix(current, inputs.text)
                    && m_recentlyWritten.contains(inputs.text));
            if (!keep) {
                const QScopedValueRollback applying(m_isApplyingExternalText, true);
                m_textView->setPlainText(inputs.text);
                m_textView->moveCursor(QTextCursor::End);
            }
        }
        m_boundText = inputs.text;
        m_textView->setPlaceholderString(inputs.placeholder);
        m_textView->imageAttachmentsBlocked = inputs.imageAttachmentsBlocked;

        if (inputs.focusTrigger != m_lastFocusTrigger) {
            m_lastFocusTrigger = inputs.focusTrigger;
            QPointer<DropTextView> field(m_textView);
            const QPointer<QWidget> keysThen = QApplication::focusWidget();
            QTimer::singleShot(0, this, [this, field, keysThen, claim = ++m_focusClaim] {
                if (claim != m_focusClaim || keysMovedFrom(keysThen))
                    return;
                // A field that has the focus already keeps it without a second focus event. One
                // its window hides meanwhile (another workspace came to the front) lets the keys
                // stay where the user sees them.
                if (field && field->window() && !field->hasFocus() && field->isVisibleTo(field->window()))
                    field->setFocus(Qt::OtherFocusReason);
            });
        }
        m_textView->viewport()->update();
        QTimer::singleShot(0, this, &ChatTextView::recalculateHeight);
    }
    if (m_pendingTextSync) {
        const QString pending = *m_pendingTextSync;
        m_pendingTextSync.reset();
        if (pending != m_boundText) {
            QTimer::singleShot(0, this, [this, pending] {
                writeBinding(pending);
                recalculateHeight();
            });
        }
    }
}

const QString& ChatTextView::fieldText() const
{
    return m_fieldText.of(m_textView.data());
}

void ChatTextView::textDidChange()
{
    m_fieldText.forget();
    if (m_isApplyingExternalText || !m_textView)
        return;
    const QString text = fieldText();
    if (m_isUpdating) {
        m_pendingTextSync = text;
        return;
    }
    if (text == m_boundText)
        return;
    QTimer::singleShot(0, this, [this, text, handOn = m_handOns] {
        // Handed on already, and perhaps replaced by the host since: written now, it would come
        // back into the binding over the text the field shows.
        if (handOn != m_handOns)
            return;
        writeBinding(text);
        recalculateHeight();
    });
}

bool ChatTextView::hasTextNotHandedOn() const
{
    return m_textView && !m_isApplyingExternalText && !m_isUpdating && fieldText() != m_boundText;
}

void ChatTextView::handOnText()
{
    if (!m_textView || m_isApplyingExternalText || m_isUpdating)
        return;
    // The writes on their way hold what the field holds now, or an earlier state of it.
    ++m_handOns;
    if (!hasTextNotHandedOn())
        return;
    writeBinding(fieldText());
    recalculateHeight();
}

void ChatTextView::writeBinding(const QString& text)
{
    if (text == m_boundText)
        return;
    m_boundText = text;
    m_recentlyWritten.append(text);
    if (m_recentlyWritten.size() > 16)
        m_recentlyWritten.removeFirst();
    emit textEdited(text);
}

void ChatTextView::recalculateHeight()
{
    if (!m_textView)
        return;
    QTextDocument* document = m_textView->document();
    qreal height = kMinimumContentHeight;
    if (!document->isEmpty()) {
        const qreal used = document->documentLayout()->documentSize().height() - 2 * document->documentMargin();
        height = std::max(kMinimumContentHeight, used + 2 * DropTextView::kInsetVertical);
    }
    if (std::abs(height - m_contentHeight) <= 0.5)
        return;
    m_contentHeight = height;
    updateGeometry();
    emit contentHeightChanged(height);
}

int ChatTextView::preferredHeight() const
{
    return int(std::ceil(std::clamp(m_contentHeight, kMinimumContentHeight, kMaximumHeight)));
}

QSize ChatTextView::sizeHint() const
{
    return {QWidget::sizeHint().width(), preferredHeight()};
}

QSize ChatTextView::minimumSizeHint() const
{
    return {0, preferredHeight()};
}

void ChatTextView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The wrap width changed: so may the height the text needs.
    QTimer::singleShot(0, this, &ChatTextView::recalculateHeight);
}

void ChatTextView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWidget* top = window(); top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    QTimer::singleShot(0, this, &ChatTextView::claimFocusIfUnclaimed);
}

void ChatTextView::leaveKeysElsewhere(int focusTrigger)
{
    m_lastFocusTrigger = focusTrigger;
    m_claimedFocus = true;
    ++m_focusClaim;
}

bool ChatTextView::keysMovedFrom(const QPointer<QWidget>& keysThen)
{
    return keysThen && keysThen->isVisible() && keysThen->isEnabled() && QApplication::focusWidget() != keysThen;
}

void ChatTextView::claimFocusIfUnclaimed()
{
    if (!m_textView || !m_textView->isVisible() || !m_textView->isEnabled() || !window()->isActiveWindow())
        return;
    QWidget* focus = window()->focusWidget();
    if (focus && focus == m_textView.data()) {
        // Already here (moved below the transcript with the keys in it): that was the claim, and
        // a control the user moves to from now on keeps the focus when the window comes back.
        m_claimedFocus = true;
        return;
    }
    if (focus && focus->isVisible()) {
        // A field the user is typing in keeps the focus.
        if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus))
            return;
        if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->isEditable())
            return;
        if (auto* edit = qobject_cast<QTextEdit*>(focus); edit && !edit->isReadOnly())
            return;
        // After its first showing, a control the user moved to keeps it too.
        if (m_claimedFocus && focus != window())
            return;
    }
    m_claimedFocus = true;
    m_textView->setFocus(Qt::ActiveWindowFocusReason);
}

bool ChatTextView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, &ChatTextView::claimFocusIfUnclaimed);
    if (watched == m_textView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                m_textView->textCursor().insertText(QStringLiteral("\n"));
            else if (onEnterSend)
                onEnterSend();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
