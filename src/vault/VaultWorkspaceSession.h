#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// The shared state of the vault workspace (selection, sort, layout, note details) that the
// navigator, the note editor and the main window read together.
class VaultWorkspaceSession : public QObject
{
    Q_OBJECT
public:
    // A note found by a library search, to open once the vault workspace shows it.
    struct LibrarySearchOpen
    {
        QString noteID;
        QString projectID;
        bool operator==(const LibrarySearchOpen&) const = default;
    };

    explicit VaultWorkspaceSession(QObject* parent = nullptr);

    const QString& selectedProjectID() const { return m_selectedProjectID; }
    void setSelectedProjectID(const QString& value);
    const QString& selectedVaultFolderPath() const { return m_selectedVaultFolderPath; }
    void setSelectedVaultFolderPath(const QString& value);
    const std::optional<QString>& selectedNoteID() const { return m_selectedNoteID; }
    void setSelectedNoteID(const std::optional<QString>& value);
    bool showingRecentlyDeleted() const { return m_showingRecentlyDeleted; }
    void setShowingRecentlyDeleted(bool value);
    // Each new value asks the note editor to present its find bar.
    const std::optional<QUuid>& vaultFindPresentToken() const { return m_vaultFindPresentToken; }
    void setVaultFindPresentToken(const std::optional<QUuid>& value);
    const std::optional<LibrarySearchOpen>& pendingLibrarySearchOpen() const { return m_pendingLibrarySearchOpen; }
    void setPendingLibrarySearchOpen(const std::optional<LibrarySearchOpen>& value);

signals:
    void selectedProjectIDChanged();
    void selectedVaultFolderPathChanged();
    void selectedNoteIDChanged();
    void showingRecentlyDeletedChanged();
    void vaultFindPresentTokenChanged();
    void pendingLibrarySearchOpenChanged();

private:
    QString m_selectedProjectID;
    QString m_selectedVaultFolderPath;
    std::optional<QString> m_selectedNoteID;
    bool m_showingRecentlyDeleted = false;
    std::optional<QUuid> m_vaultFindPresentToken;
    std::optional<LibrarySearchOpen> m_pendingLibrarySearchOpen;
};
