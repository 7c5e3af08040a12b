#pragma once

#include "knowledge/KnowledgeSourceRow.h"
#include "platform/OwnedTask.h"

#include <QMenu>
#include <QPointer>

#include <functional>
#include <optional>

class KnowledgeLibraryViewModel;

// "More actions" of the reader header: the selected document's commands, then the selected
// folder's, rebuilt from the model each time the menu opens. Entries call model operations or
// ask the window for one of its questions and sheets.
class KnowledgeLibraryActionsMenu : public QMenu
{
    Q_OBJECT
public:
    explicit KnowledgeLibraryActionsMenu(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    // "Update 1 Changed File", "Update 3 Changed Files".
    static QString changedFilesTitle(qint64 count);
    // Fills the menu from the model's state now (also done as it is about to show).
    void rebuild();
    QAction* action(const QString& text) const;

signals:
    void renameDocumentRequested(const KnowledgeSourceRow& row, const QString& folderSlug);
    void removeDocumentRequested(const KnowledgeSourceRow& row, const QString& folderSlug);
    void reimportFolderRequested();
    void showGraphRequested();
    void exploreConnectionsRequested();

private:
    void addDocumentSection(const KnowledgeSourceRow& row, const std::optional<QString>& folder, bool busy);
    void addFolderSection(const QString& folder, bool busy);
    void start(std::function<QCoro::Task<>(CancelToken)> operation);

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
};
