#pragma once

#include "app/WindowKeysRequest.h"
#include "platform/AccessibleGroup.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

// Owns a dialog for the length of one question; the dialog's parent window may delete it first.
template<typename T>
class DialogPtr
{
public:
    explicit DialogPtr(T* dialog) : m_dialog(dialog) {}
    ~DialogPtr()
    {
        if (m_dialog) {
            m_dialog->hide();
            m_dialog->deleteLater();
        }
    }
    DialogPtr(const DialogPtr&) = delete;
    DialogPtr& operator=(const DialogPtr&) = delete;
    T* get() const { return m_dialog.data(); }
    T* operator->() const { return m_dialog.data(); }
    explicit operator bool() const { return !m_dialog.isNull(); }

private:
    QPointer<T> m_dialog;
};

// Texts that may come from the agent or the backend are shown as they are, never as rich text.
inline void setPlainMessageBoxTexts(QMessageBox* box, const QString& text, const QString& informative)
{
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(informative);
    // The informative line has no format setting of its own.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    else
        box->setInformativeText(informative.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
}

// Raises a dialog again each time its window is raised over it. A window manager keeps a
// transient dialog above its window by itself; without one, only the application restacks them.
class ModalDialogAboveWindow : public QObject
{
public:
    ModalDialogAboveWindow(QDialog* dialog, QWidget* window) : QObject(dialog), m_dialog(dialog)
    {
        setObjectName(objectNameForDialogs());
        window->installEventFilter(this);
    }

    // The name by which a dialog's own keeper is found, so a dialog gets one.
    static QString objectNameForDialogs() { return QStringLiteral("kavoModalDialogAboveWindow"); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ZOrderChange && watched->isWidgetType() && m_dialog && m_dialog->isVisible())
            m_dialog->raise();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QDialog> m_dialog;
};

// A dialog of a fixed size (a message box fits its size to its text exactly) asks one point more
// each way at a fractional scale. There the window manager sizes a window in steps of two device
// pixels (one point, rounded up), so a fixed size of an odd number of device pixels came out a
// pixel short and the text's last line was cut.
class FixedDialogRoundingRoom : public QObject
{
public:
    explicit FixedDialogRoundingRoom(QDialog* dialog) : QObject(dialog), m_dialog(dialog)
    {
        setObjectName(objectNameForDialogs());
        dialog->installEventFilter(this);
    }

    static QString objectNameForDialogs() { return QStringLiteral("kavoFixedDialogRoundingRoom"); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The dialog sets its size in its own handlers of these, after this filter has run.
        if (watched == m_dialog && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
            QMetaObject::invokeMethod(this, &FixedDialogRoundingRoom::widen, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    void widen()
    {
        if (!m_dialog || !m_dialog->isVisible())
            return;
        const QSize fixed = m_dialog->minimumSize();
        const qreal ratio = m_dialog->devicePixelRatioF();
        if (fixed != m_dialog->maximumSize() || fixed.isEmpty() || fixed == m_widened || ratio == qreal(int(ratio)))
            return;
        m_widened = fixed + QSize(1, 1);
        m_dialog->setFixedSize(m_widened);
    }

    QPointer<QDialog> m_dialog;
    QSize m_widened;
};

// A message box's row of buttons takes the focus of its one button as its focus proxy: a screen
// reader would hear an unnamed panel holding the focus before the button.
inline void keepButtonRowUnheard(QDialog* dialog)
{
    if (!qobject_cast<QMessageBox*>(dialog))
        return;
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly))
        AccessibleGroup::handFocusToProxy(buttons);
}

// Window-modal over `window`, application-modal without one. Over a window, the dialog is its
// transient child (a parentless dialog is given the window as parent) and stays above it.
inline void makeDialogModalOver(QDialog* dialog, QWidget* window)
{
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    keepButtonRowUnheard(dialog);
    if (!dialog->findChild<QObject*>(FixedDialogRoundingRoom::objectNameForDialogs(), Qt::FindDirectChildrenOnly))
        new FixedDialogRoundingRoom(dialog);
    if (!window)
        return;
    QWidget* top = window->window();
    if (!dialog->parentWidget())
        dialog->setParent(top, dialog->windowFlags());
    if (!dialog->findChild<QObject*>(ModalDialogAboveWindow::objectNameForDialogs(), Qt::FindDirectChildrenOnly))
        new ModalDialogAboveWindow(dialog, top);
}

// The window of the application the user types in now, when it is another than `window`'s and
// not `besides` (a window going away): one coming on screen meanwhile (the main window at the end
// of the start, a dialog over it) shows without taking the keys. A window that asked for them
// and still waits for the window system's answer counts as having them.
inline QWidget* otherWindowWithTheKeys(const QWidget* window, const QWidget* besides = nullptr)
{
    QWidget* typingIn = WindowKeysRequest::waitingWindow();
    if (!typingIn)
        typingIn = QApplication::activeWindow();
    if (!typingIn || !typingIn->isVisible() || typingIn == besides || (window && typingIn == window->window()))
        return nullptr;
    return typingIn;
}

// Gives the keys back to `asking`, the window a closed chooser or alert stood over. The window
// manager may give it the X focus while the dialog still blocks it, and Qt then never takes it
// as active: Tab, typed text and a screen reader would find nothing.
inline void returnKeysToWindow(QWidget* asking)
{
    if (!asking)
        return;
    QWidget* window = asking->window();
    if (!window->isVisible())
        return;
    window->activateWindow();
    QApplication::setActiveWindow(window);
}
