#include "window/DamagedDraftsNotice.h"

#include "app/ModalDialogs.h"
#include "chat/composer/ComposerDraftStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

void tellOfDamagedComposerDrafts(QWidget* window)
{
    static bool told = false;
    const ComposerDraftStore& drafts = ComposerDraftStore::shared();
    if (told || drafts.keptAsidePath().isEmpty())
        return;
    told = true;
    const QString title = QCoreApplication::translate("DamagedDraftsNotice", "Unsent messages could not all be read");
    const QString text = QCoreApplication::translate(
                             "DamagedDraftsNotice",
                             "The file that keeps your unsent messages was damaged. What could be read of it is back "
                             "in its conversations, and the file as it was is kept as %1.")
                             .arg(QDir::toNativeSeparators(drafts.keptAsidePath()));
    auto* box = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    setPlainMessageBoxTexts(box, title, text);
    // Above the window, which the boot reveals and raises after this is shown.
    makeDialogModalOver(box, window);
    box->open();
}
