#pragma once

#include <QFileDialog>

class QLineEdit;
class QWidget;

// The Add Documents sheet's open dialog: files and folders, several at once, of any type.
// Qt's own dialog opens a selected folder on "Open"; this one chooses it, and a double click
// still opens it. Return on one folder typed in the name field enters it, as the desktop's own
// choosers do.
class KnowledgeAddSourcesDialog : public QFileDialog
{
    Q_OBJECT
public:
    explicit KnowledgeAddSourcesDialog(QWidget* parent = nullptr);

    void accept() override;

private:
    QLineEdit* nameField() const;
    // The folder the name field names, typed whole or from the folder shown; empty for anything else.
    QString typedFolder() const;
};
