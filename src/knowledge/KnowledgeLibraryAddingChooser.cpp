#include "knowledge/KnowledgeLibraryAddingChooser.h"

#include <QAbstractItemView>
#include <QCompleter>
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

QLineEdit* KnowledgeAddSourcesDialog::nameField() const
{
    return findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QString KnowledgeAddSourcesDialog::typedFolder() const
{
    const QLineEdit* field = nameField();
    QString typed = field ? field->text().trimmed() : QString();
    // Several names are quoted; they are chosen, not entered.
    if (typed.isEmpty() || typed.contains(QLatin1Char('"')))
        return {};
    if (typed == u"~" || typed.startsWith(QStringLiteral("~/")))
        typed = QDir::homePath() + typed.mid(1);
    const QFileInfo info(directory().absoluteFilePath(typed));
    return info.isDir() ? info.absoluteFilePath() : QString();
}

void KnowledgeAddSourcesDialog::accept()
{
    // Return in the name field (it keeps the keys while its completion list is up) on one typed
    // folder enters it; Open, clicked or pressed, chooses it.
    if (QLineEdit* field = nameField(); field && field->hasFocus()) {
        if (const QString folder = typedFolder(); !folder.isEmpty()) {
            setDirectory(folder);
            field->clear();
            // The completions of the name typed are of the folder left.
            if (field->completer() && field->completer()->popup())
                field->completer()->popup()->hide();
            return;
        }
    }
    const QStringList chosen = selectedFiles();
    const QLineEdit* field = nameField();
    // ".." typed in the name field goes up a folder, as in Qt's own dialog.
    if (chosen.isEmpty() || (field && field->text() == u"..")) {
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
