#pragma once

#include "knowledge/KnowledgeDocumentRef.h"
#include "knowledge/KnowledgeSourceRow.h"

#include <QObject>
#include <QPointer>

class KnowledgeLibraryTextAlert;
class KnowledgeLibraryViewModel;
class QWidget;

// The library's questions before it changes documents or folders. Each button hands its work to
// the view model; the questions report nothing themselves.
class KnowledgeLibraryDialogs : public QObject
{
    Q_OBJECT
public:
    KnowledgeLibraryDialogs(KnowledgeLibraryViewModel* viewModel, QWidget* host);

    void askRenameDocument(const KnowledgeSourceRow& row, const QString& folderSlug);
    void askRemoveDocument(const KnowledgeSourceRow& row, const QString& folderSlug);
    void askReimportFolder();
    void askBulkRemove(const QList<KnowledgeDocumentRef>& refs);
    // The folder questions follow the model's pending fields (main area only).
    void followFolderQuestions();

    KnowledgeLibraryTextAlert* openAlert() const;

signals:
    // Folder changes the window hands on to the model's folder operations.
    void createFolderRequested();
    void renameFolderRequested(const QString& slug, const QString& label);
    void removeFolderRequested(const QString& slug, bool keepDocuments);

private:
    KnowledgeLibraryTextAlert* present(KnowledgeLibraryTextAlert* alert);
    KnowledgeLibraryTextAlert* presentFolderAlert(KnowledgeLibraryTextAlert* alert);
    void presentPendingFolderQuestion();
    void askRemoveFolder(const QString& slug);
    void askNewFolder();
    void askRenameFolder(const QString& slug);

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    QPointer<QWidget> m_host;
    QPointer<KnowledgeLibraryTextAlert> m_open;
    QPointer<KnowledgeLibraryTextAlert> m_folderAlert;
};
