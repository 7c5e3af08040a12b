#pragma once

#include "design/KavoTheme.h"

#include <QPointer>
#include <QWidget>

class InlineSpinner;
class KnowledgeExplorerRowList;
class KnowledgeLibraryViewModel;
class QLabel;
class QPushButton;

// "Find related content" for the selected theme and its hits, which open in the reader
// behind the sheet.
class KnowledgeRelatedContentBlock : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeRelatedContentBlock(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    QPushButton* findButton() const { return m_find; }
    KnowledgeExplorerRowList* hits() const { return m_hits; }
    bool isSpinnerShown() const;
    bool isHeadingShown() const;
    QString noteText() const;
    void refresh();
    void setTheme(const KavoTheme& theme);

private:
    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    QPushButton* m_find = nullptr;
    InlineSpinner* m_spinner = nullptr;
    QLabel* m_heading = nullptr;
    KnowledgeExplorerRowList* m_hits = nullptr;
    QLabel* m_note = nullptr;
};
