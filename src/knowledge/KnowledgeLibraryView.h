#pragma once

#include "chat/approvals/DocumentChangeRow.h"
#include "design/KavoLayout.h"
#include "design/KavoTheme.h"
#include "knowledge/KnowledgeLibraryLayout.h"
#include "knowledge/KnowledgeLibraryMainContent.h"
#include "knowledge/KnowledgeReaderTab.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class KnowledgeLibraryDialogs;
class KnowledgeLibraryFolderWorkspace;
class KnowledgeLibraryNavigatorPane;
class KnowledgeLibraryOnboardingView;
class KnowledgeLibraryStateView;
class KnowledgeLibraryViewModel;
class KnowledgeWorkspaceSession;
class AppCommands;
enum class MainWorkspaceMode;
class QDialog;
class QMimeData;
class QStackedWidget;
class QVBoxLayout;

// The knowledge library, in one of its two places: the workspace's main area (onboarding,
// loading, placeholder, failure or the selected folder's workspace, with the library's sheets and
// folder questions) or the sidebar's navigator column. Both halves are views over one model and
// send no request of their own.
class KnowledgeLibraryView : public QWidget
{
    Q_OBJECT
public:
    KnowledgeLibraryView(KnowledgeLibraryViewModel* viewModel, KnowledgeLibraryLayout layout,
                         KnowledgeWorkspaceSession* session, QWidget* parent = nullptr);

    KnowledgeLibraryLayout layout() const { return m_layout; }
    KnowledgeLibraryViewModel* viewModel() const;
    KnowledgeLibraryMainContent mainContent() const { return m_mainContent; }
    KnowledgeLibraryDialogs* dialogs() const { return m_dialogs; }
    KnowledgeLibraryOnboardingView* onboarding() const { return m_onboarding; }
    KnowledgeLibraryStateView* loadingState() const { return m_loading; }
    KnowledgeLibraryStateView* failureState() const { return m_failure; }
    KnowledgeLibraryStateView* placeholderState() const { return m_placeholder; }
    KnowledgeLibraryFolderWorkspace* folderWorkspace() const { return m_folderWorkspace; }
    KnowledgeLibraryNavigatorPane* navigator() const { return m_navigator; }
    bool isWorkspaceDropTargeted() const { return m_workspaceDropTargeted; }
    QDialog* presentedSheet() const;

    // The file URLs of a drop, in their order; a drop without any is refused.
    static QList<QUrl> droppedFileURLs(const QMimeData& data);
    // Hands a drop's file URLs to the model (the Add Documents sheet opens with them).
    bool handleWorkspaceDrop(const QMimeData& data);
    // Opens the graph explorer once the graph has loaded; without a folder, says so.
    void openGraphExplorer();
    // The documents the agent proposes to change; the reader follows a changed list (names and
    // staged paths) once.
    void setPendingDocumentChanges(const QList<DocumentChangeRow>& rows);
    static QString pendingDocumentChangesKey(const QList<DocumentChangeRow>& rows);
    // Where the explorers' "Ask Kavo" goes: the window's mode switch (else the application's
    // command) and the application's commands whose chat sends the prompt.
    void setCommands(AppCommands* commands);
    void setOnSelectWorkspaceMode(std::function<void(MainWorkspaceMode)> handler);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildMainArea();
    void buildNavigatorColumn();
    void refreshMainContent();
    void restyle();
    void setWorkspaceDropTargeted(bool targeted);
    void startLibraryIfNeeded();
    void presentPendingExplorers();
    void presentAddSheetIfNeeded();
    void presentSheet(QDialog* sheet);
    void connectFolderQuestions();
    void followLiveDocument();
    void refreshLiveDocument();

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    KnowledgeLibraryLayout m_layout;
    QPointer<KnowledgeWorkspaceSession> m_session;
    QPointer<AppCommands> m_commands;
    std::function<void(MainWorkspaceMode)> m_onSelectWorkspaceMode;
    KnowledgeLibraryDialogs* m_dialogs;
    KavoTheme m_theme = KavoTheme::standard();
    // The layout the view was last styled for.
    KavoLayout m_styledLayout = KavoLayout::Classic;
    KnowledgeLibraryMainContent m_mainContent = KnowledgeLibraryMainContent::placeholder;
    bool m_workspaceDropTargeted = false;

    QVBoxLayout* m_mainLayout = nullptr;
    QStackedWidget* m_stack = nullptr;
    KnowledgeLibraryOnboardingView* m_onboarding = nullptr;
    KnowledgeLibraryStateView* m_loading = nullptr;
    KnowledgeLibraryStateView* m_placeholder = nullptr;
    KnowledgeLibraryStateView* m_failure = nullptr;
    QWidget* m_folderContainer = nullptr;
    KnowledgeLibraryFolderWorkspace* m_folderWorkspace = nullptr;
    KnowledgeLibraryNavigatorPane* m_navigator = nullptr;
    QPointer<QDialog> m_sheet;
    QPointer<QDialog> m_addSheet;
    QList<DocumentChangeRow> m_pendingDocumentChanges;
    QString m_pendingDocumentChangesKey;
    KnowledgeReaderTab m_lastReaderTab = KnowledgeReaderTab::reading;
};
