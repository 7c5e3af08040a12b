#pragma once

#include "design/KavoTheme.h"

#include <QPointer>
#include <QWidget>

class KnowledgeLibraryViewModel;
class QLabel;
class QPushButton;

// Under the reader header while the selected document has proposed changes: what the changes
// are and "Save a Copy…", which copies the proposed or original file.
class KnowledgeProposedOriginalBanner : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeProposedOriginalBanner(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    // The message for the Original tab showing the staged file, or for the other tabs.
    static QString message(bool showingProposedOriginal);
    QLabel* messageLabel() const { return m_message; }
    QPushButton* saveCopyButton() const { return m_saveCopy; }
    void setTheme(const KavoTheme& theme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    KavoTheme m_theme = KavoTheme::standard();
    QLabel* m_symbol;
    QLabel* m_message;
    QPushButton* m_saveCopy;
};
