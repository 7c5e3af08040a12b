#pragma once

#include "design/KavoTheme.h"

#include <QPointer>
#include <QWidget>

class KnowledgeLibraryViewModel;
class QLabel;
class KnowledgeSourceEditor;
class QStackedWidget;

// The editor that takes the tab's place while a document's text is edited: a loading column
// while the text comes, then the manual-edit note, the caption, the last error and the text.
class KnowledgeReaderEditorPanel : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeReaderEditorPanel(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    KnowledgeSourceEditor* editor() const { return m_editor; }
    bool isLoadingShown() const;
    QString loadingText() const;
    QString captionText() const;
    QString errorText() const;
    bool isManualEditNoteShown() const;
    void setTheme(const KavoTheme& theme);

private:
    void refresh();

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    QStackedWidget* m_stack;
    QWidget* m_loading;
    QLabel* m_loadingText;
    QWidget* m_editing;
    QLabel* m_manualEdits;
    QLabel* m_caption;
    QLabel* m_error;
    KnowledgeSourceEditor* m_editor;
};
