#pragma once

#include "design/KavoTheme.h"
#include "knowledge/KnowledgeReaderTab.h"

#include <QPointer>
#include <QWidget>

class KnowledgeLibraryViewModel;
class KnowledgePDFReaderView;
class QStackedWidget;
class QTabBar;
class QLabel;
class QPlainTextEdit;
class QToolButton;

// The selected folder's workspace: its header with the folder and document actions, and the
// reader's text (read-only until the full reader takes this place).
class KnowledgeLibraryFolderWorkspace : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeLibraryFolderWorkspace(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    QString titleText() const;
    QString subtitleText() const;
    QString readerTextShown() const;
    QToolButton* actionsButton() const { return m_actions; }
    QTabBar* tabBar() const { return m_tabs; }
    KnowledgePDFReaderView* originalPane() const { return m_original; }
    void setTheme(const KavoTheme& theme);
    // "Original", "Reading", "Text", "Summary".
    static QString readerTabTitle(KnowledgeReaderTab tab);

signals:
    void renameDocumentRequested();
    void removeDocumentRequested();
    void reimportFolderRequested();

private:
    void refresh();
    void chooseTab(int index);
    void openOriginalIfShown();

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    QLabel* m_title;
    QLabel* m_subtitle;
    QToolButton* m_actions;
    QTabBar* m_tabs;
    QStackedWidget* m_body;
    QPlainTextEdit* m_reader;
    KnowledgePDFReaderView* m_original;
    QString m_originalFor;
};
