#include "knowledge/KnowledgeLibraryAddingChooser.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>

KnowledgeAddSourcesDialog::KnowledgeAddSourcesDialog(QWidget* parent)
    : QFileDialog(parent, tr("Add Documents"), QDir::homePath())
{
    // The desktop's own dialogs choose either files or folders, never both.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
}

void KnowledgeAddSourcesDialog::accept()
{
    const QStringList chosen = selectedFiles();
    const auto* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // ".." typed in the name field goes up a folder, as in Qt's own dialog.
    if (chosen.isEmpty() || (nameField && nameField->text() == u"..")) {
        QFileDialog::accept();
        return;
    }
    bool anyFolder = false;
    for (const QString& path : chosen) {
        const QFileInfo info(path);
        // Qt's own dialog says which typed name does not exist.
        if (!info.exists()) {
            QFileDialog::accept();
            return;
        }
        anyFolder = anyFolder || info.isDir();
    }
    if (!anyFolder) {
        QFileDialog::accept();
        return;
    }
    QDialog::accept();
}
