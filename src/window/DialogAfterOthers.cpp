#include "window/DialogAfterOthers.h"

#include "app/ModalDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {

// The modal dialog standing over `window` now other than `dialog`, or null.
QWidget* dialogStandingOver(const QWidget* window, const QDialog* dialog)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == dialog || modal == window || !modal->isVisible())
        return nullptr;
    // An application-modal one blocks every window; a window-modal one only its own.
    if (modal->windowModality() == Qt::WindowModal && window && modal->parentWidget()
        && modal->parentWidget()->window() != window->window())
        return nullptr;
    return modal;
}

// Waits for the dialog standing over the window to go, then tries again.
class DialogTurnWait : public QObject
{
public:
    DialogTurnWait(QDialog* dialog, QWidget* window, QWidget* standing)
        : QObject(dialog), m_dialog(dialog), m_window(window), m_standing(standing)
    {
        standing->installEventFilter(this);
        connect(standing, &QObject::destroyed, this, &DialogTurnWait::tryAgain);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_standing && event->type() == QEvent::Hide)
            tryAgain();
        return QObject::eventFilter(watched, event);
    }

private:
    void tryAgain()
    {
        if (m_done)
            return;
        m_done = true;
        // After the closing dialog's own handlers, which may hand the keys back to the window.
        QTimer::singleShot(0, QCoreApplication::instance(), [dialog = m_dialog, window = m_window] {
            if (dialog)
                openDialogAfterOthers(dialog, window);
        });
        deleteLater();
    }

    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_standing;
    bool m_done = false;
};

} // namespace

void openDialogAfterOthers(QDialog* dialog, QWidget* window)
{
    if (!dialog)
        return;
    makeDialogModalOver(dialog, window);
    if (QWidget* standing = dialogStandingOver(window, dialog)) {
        new DialogTurnWait(dialog, window, standing);
        return;
    }
    // Closed, it hands the keys back to the window, to the control that had them there: the
    // window manager would give the window the focus without Qt taking it as active.
    if (window)
        QObject::connect(dialog, &QDialog::finished, window, [window] { returnKeysToWindow(window); },
                         Qt::SingleShotConnection);
    // Another window of the application has the keys (the quick panel typed in as Kavo starts):
    // the dialog waits over its window without taking them, or the typing would go on in it.
    QWidget* typingIn = window ? otherWindowWithTheKeys(window, dialog) : nullptr;
    dialog->setAttribute(Qt::WA_ShowWithoutActivating, typingIn != nullptr);
    dialog->open();
    if (typingIn) {
        returnKeysToWindow(typingIn);
        return;
    }
    dialog->activateWindow();
}
