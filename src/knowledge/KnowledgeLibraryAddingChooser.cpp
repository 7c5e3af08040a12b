#include "knowledge/KnowledgeLibraryAddingChooser.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>

KnowledgeAddSourcesDialog::KnowledgeAddSourcesDialog(QWidget* parent)
    : QFileDialog(parent, tr("Add Documents"), QDir::homePath())
{
    // The desktop's own dialogs choose either files or folders, never both.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
    if (QLineEdit* field = nameField())
        field->installEventFilter(this);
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

bool KnowledgeAddSourcesDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == nameField() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (isReturn && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (const QString folder = typedFolder(); !folder.isEmpty()) {
                setDirectory(folder);
                nameField()->clear();
                return true;
            }
        }
    }
    return QFileDialog::eventFilter(watched, event);
}

void KnowledgeAddSourcesDialog::accept()
{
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
