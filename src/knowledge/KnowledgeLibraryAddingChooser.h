#pragma once

#include <QFileDialog>

class QWidget;

// The Add Documents sheet's open dialog: files and folders, several at once, of any type.
// Qt's own dialog opens a selected folder on "Open"; this one chooses it, and a double click
// still opens it.
class KnowledgeAddSourcesDialog : public QFileDialog
{
    Q_OBJECT
public:
    explicit KnowledgeAddSourcesDialog(QWidget* parent = nullptr);

    void accept() override;
};
