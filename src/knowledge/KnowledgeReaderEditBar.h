#pragma once

#include "design/KavoTheme.h"

#include <QPointer>
#include <QWidget>

class InlineSpinner;
class KnowledgeLibraryViewModel;
class QPushButton;

// The bar over the editor while a document's text is edited: "Cancel" and "Done" (Ctrl+S),
// with a spinner in place of "Done" while the save runs.
class KnowledgeReaderEditBar : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeReaderEditBar(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* doneButton() const { return m_done; }
    bool isSavingShown() const;
    void setTheme(const KavoTheme& theme);

private:
    void refresh();

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    QPushButton* m_cancel;
    QPushButton* m_done;
    InlineSpinner* m_spinner;
};
