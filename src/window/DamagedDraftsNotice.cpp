#include "window/DamagedDraftsNotice.h"

#include "app/ModalDialogs.h"
#include "chat/composer/ComposerDraftStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {

void presentDamagedDraftsNotice(QWidget* window)
{
    const QString title = QCoreApplication::translate("DamagedDraftsNotice", "Unsent messages could not all be read");
    const QString text = QCoreApplication::translate(
                             "DamagedDraftsNotice",
                             "The file that keeps your unsent messages was damaged. What could be read of it is back "
                             "in its conversations, and the file as it was is kept as %1.")
                             .arg(QDir::toNativeSeparators(ComposerDraftStore::shared().keptAsidePath()));
    auto* box = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    setPlainMessageBoxTexts(box, title, text);
    makeDialogModalOver(box, window);
    box->open();
}

// Opens the notice once the window is active: the boot reveals and activates the main window
// after its services are wired, and a notice opened before would sit behind it without the keys.
class NoticeOnActivation : public QObject
{
public:
    explicit NoticeOnActivation(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowActivate) {
            QTimer::singleShot(0, m_window, [window = m_window] {
                if (window)
                    presentDamagedDraftsNotice(window);
            });
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

void tellOfDamagedComposerDrafts(QWidget* window)
{
    static bool told = false;
    if (told || ComposerDraftStore::shared().keptAsidePath().isEmpty())
        return;
    told = true;
    if (!window || window->isActiveWindow())
        presentDamagedDraftsNotice(window);
    else
        new NoticeOnActivation(window);
}
