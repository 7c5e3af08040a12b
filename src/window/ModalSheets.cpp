#include "window/ModalSheets.h"

#include "window/AboutKavoView.h"
#include "window/LegalDocumentSheet.h"

#include <QString>
#include <QWidget>

bool isModalSheet(const QWidget* dialog)
{
    if (!dialog || !dialog->isVisible())
        return false;
    if (qobject_cast<const AboutKavoView*>(dialog) || qobject_cast<const LegalDocumentSheet*>(dialog))
        return true;
    const QString name = dialog->objectName();
    return name == QLatin1String("renameTabSheet") || name == QLatin1String("newFolderSheet")
        || name == QLatin1String("renameFolderSheet");
}
