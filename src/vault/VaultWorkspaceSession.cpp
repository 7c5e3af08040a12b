#include "vault/VaultWorkspaceSession.h"

#include "platform/UserDefaults.h"

#include <QCoreApplication>

QString vaultFolderPathTrimmed(const QString& path)
{
    qsizetype start = 0;
    qsizetype end = path.size();
    while (start < end && path.at(start) == QLatin1Char('/'))
        ++start;
    while (end > start && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return path.mid(start, end - start);
}

namespace {

// The stored layout, older values ("split" with its split visibility, "plain") resolved.
VaultNoteEditorLayout vaultResolvedEditorLayout(const QVariant& stored, const QVariant& split)
{
    if (!stored.isValid())
        return VaultNoteEditorLayout::rich;
    const QString layout = stored.toString();
    if (layout == QLatin1String("source"))
        return VaultNoteEditorLayout::source;
    if (layout == QLatin1String("split")
        && VaultWorkspaceModes::markdownSplitVisibility(split.toString()) == VaultMarkdownSplitVisibility::sourceOnly)
        return VaultNoteEditorLayout::source;
    return VaultNoteEditorLayout::rich;
}

} // namespace

VaultWorkspaceSession::VaultWorkspaceSession(QObject* parent)
    : QObject(parent)
    , m_saveStatus(savedLabel())
{
    UserDefaults& defaults = UserDefaults::standard();
    const QVariant stored = defaults.value(QString::fromLatin1(editorLayoutKey));
    const QVariant split = defaults.value(QString::fromLatin1(markdownSplitVisibilityKey));
    m_vaultNoteEditorLayout = vaultResolvedEditorLayout(stored, split);
    const QString resolved = VaultWorkspaceModes::rawValue(m_vaultNoteEditorLayout);
    if (!stored.isValid() || stored.toString() != resolved)
        defaults.setValue(QString::fromLatin1(editorLayoutKey), resolved);
    m_vaultProjectSortMode = VaultWorkspaceModes::projectSortMode(defaults.stringValue(QString::fromLatin1(projectSortKey)))
                                 .value_or(VaultProjectSortMode::manual);
    m_vaultNoteSortMode = VaultWorkspaceModes::noteSortMode(defaults.stringValue(QString::fromLatin1(noteSortKey)))
                              .value_or(VaultNoteSortMode::serverOrder);
}

QString VaultWorkspaceSession::savedLabel()
{
    static const QString label = QCoreApplication::translate("Vault", "Saved", "Vault: note saved to server");
    return label;
}

QString VaultWorkspaceSession::saveFailedLabel()
{
    static const QString label = QCoreApplication::translate("Vault", "Save failed", "Vault: save failed after retry");
    return label;
}

bool VaultWorkspaceSession::noteMatchesSelectedFolder(const ProactiveInboxItem& note) const
{
    if (m_selectedProjectID.isEmpty())
        return true;
    return vaultFolderPathTrimmed(note.section) == vaultFolderPathTrimmed(m_selectedVaultFolderPath);
}

void VaultWorkspaceSession::revealNote(const ProactiveInboxItem& note)
{
    setShowingRecentlyDeleted(false);
    setSelectedProjectID(note.projectID);
    setSelectedVaultFolderPath(vaultFolderPathTrimmed(note.section));
    setSelectedNoteID(note.id);
}

void VaultWorkspaceSession::presentNewVaultFolderSheet(const QString& projectID, const QString& parentPath)
{
    setNewVaultFolderProjectID(projectID);
    setNewVaultFolderParentPath(parentPath);
    setNewVaultFolderName(QString());
    setShowNewVaultFolderSheet(true);
}

void VaultWorkspaceSession::setPendingLibrarySearchOpen(const std::optional<LibrarySearchOpen>& value)
{
    if (m_pendingLibrarySearchOpen == value)
        return;
    m_pendingLibrarySearchOpen = value;
    emit pendingLibrarySearchOpenChanged();
}

void VaultWorkspaceSession::setSelectedProjectID(const QString& value)
{
    if (m_selectedProjectID == value)
        return;
    m_selectedProjectID = value;
    emit selectedProjectIDChanged();
}

void VaultWorkspaceSession::setSelectedVaultFolderPath(const QString& value)
{
    if (m_selectedVaultFolderPath == value)
        return;
    m_selectedVaultFolderPath = value;
    emit selectedVaultFolderPathChanged();
}

void VaultWorkspaceSession::setSelectedNoteID(const std::optional<QString>& value)
{
    if (m_selectedNoteID == value)
        return;
    m_selectedNoteID = value;
    emit selectedNoteIDChanged();
}

void VaultWorkspaceSession::setSearchText(const QString& value)
{
    if (m_searchText == value)
        return;
    m_searchText = value;
    emit searchTextChanged();
}

void VaultWorkspaceSession::setVaultNoteEditorLayout(VaultNoteEditorLayout value)
{
    if (m_vaultNoteEditorLayout == value)
        return;
    m_vaultNoteEditorLayout = value;
    UserDefaults::standard().setValue(QString::fromLatin1(editorLayoutKey), VaultWorkspaceModes::rawValue(value));
    emit vaultNoteEditorLayoutChanged();
}

void VaultWorkspaceSession::setVaultProjectSortMode(VaultProjectSortMode value)
{
    if (m_vaultProjectSortMode == value)
        return;
    m_vaultProjectSortMode = value;
    UserDefaults::standard().setValue(QString::fromLatin1(projectSortKey), VaultWorkspaceModes::rawValue(value));
    emit vaultProjectSortModeChanged();
}

void VaultWorkspaceSession::setVaultNoteSortMode(VaultNoteSortMode value)
{
    if (m_vaultNoteSortMode == value)
        return;
    m_vaultNoteSortMode = value;
    UserDefaults::standard().setValue(QString::fromLatin1(noteSortKey), VaultWorkspaceModes::rawValue(value));
    emit vaultNoteSortModeChanged();
}

void VaultWorkspaceSession::setSaveStatus(const QString& value)
{
    if (m_saveStatus == value)
        return;
    m_saveStatus = value;
    emit saveStatusChanged();
}

void VaultWorkspaceSession::setShowingRecentlyDeleted(bool value)
{
    if (m_showingRecentlyDeleted == value)
        return;
    m_showingRecentlyDeleted = value;
    emit showingRecentlyDeletedChanged();
}

void VaultWorkspaceSession::setUploadStatus(const std::optional<QString>& value)
{
    if (m_uploadStatus == value)
        return;
    m_uploadStatus = value;
    emit uploadStatusChanged();
}

void VaultWorkspaceSession::setBacklinks(const QStringList& value)
{
    if (m_backlinks == value)
        return;
    m_backlinks = value;
    emit backlinksChanged();
}

void VaultWorkspaceSession::setGraphNeighbors(const QList<VaultGraphNeighborRow>& value)
{
    if (m_graphNeighbors == value)
        return;
    m_graphNeighbors = value;
    emit graphNeighborsChanged();
}

void VaultWorkspaceSession::setLinkedMentions(const QList<VaultLinkedMentionRow>& value)
{
    if (m_linkedMentions == value)
        return;
    m_linkedMentions = value;
    emit linkedMentionsChanged();
}

void VaultWorkspaceSession::setVaultNoteAttachments(const QList<VaultNoteAttachmentInfo>& value)
{
    if (m_vaultNoteAttachments == value)
        return;
    m_vaultNoteAttachments = value;
    emit vaultNoteAttachmentsChanged();
}

void VaultWorkspaceSession::setVaultAttachmentDisplayWidths(const QHash<QString, double>& value)
{
    if (m_vaultAttachmentDisplayWidths == value)
        return;
    m_vaultAttachmentDisplayWidths = value;
    emit vaultAttachmentDisplayWidthsChanged();
}

void VaultWorkspaceSession::setNewProjectName(const QString& value)
{
    if (m_newProjectName == value)
        return;
    m_newProjectName = value;
    emit newProjectNameChanged();
}

void VaultWorkspaceSession::setShowNewProjectSheet(bool value)
{
    if (m_showNewProjectSheet == value)
        return;
    m_showNewProjectSheet = value;
    emit showNewProjectSheetChanged();
}

void VaultWorkspaceSession::setNewVaultFolderName(const QString& value)
{
    if (m_newVaultFolderName == value)
        return;
    m_newVaultFolderName = value;
    emit newVaultFolderNameChanged();
}

void VaultWorkspaceSession::setShowNewVaultFolderSheet(bool value)
{
    if (m_showNewVaultFolderSheet == value)
        return;
    m_showNewVaultFolderSheet = value;
    emit showNewVaultFolderSheetChanged();
}

void VaultWorkspaceSession::setNewVaultFolderProjectID(const QString& value)
{
    if (m_newVaultFolderProjectID == value)
        return;
    m_newVaultFolderProjectID = value;
    emit newVaultFolderProjectIDChanged();
}

void VaultWorkspaceSession::setNewVaultFolderParentPath(const QString& value)
{
    if (m_newVaultFolderParentPath == value)
        return;
    m_newVaultFolderParentPath = value;
    emit newVaultFolderParentPathChanged();
}

void VaultWorkspaceSession::setPendingPresentVaultGraphNoteID(const std::optional<QString>& value)
{
    if (m_pendingPresentVaultGraphNoteID == value)
        return;
    m_pendingPresentVaultGraphNoteID = value;
    emit pendingPresentVaultGraphNoteIDChanged();
}

void VaultWorkspaceSession::setVaultFindPresentToken(const std::optional<QUuid>& value)
{
    if (m_vaultFindPresentToken == value)
        return;
    m_vaultFindPresentToken = value;
    emit vaultFindPresentTokenChanged();
}
