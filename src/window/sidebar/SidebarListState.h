#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// The main window's sidebar state that the conversation list reads and writes: the selection,
// the open folders, the row under a drag, the in-place rename and the empty-trash confirmation.
// The main window owns one; the list holds no copy and redraws on every change signal.
class SidebarListState : public QObject
{
    Q_OBJECT
public:
    explicit SidebarListState(QObject* parent = nullptr);

    const QSet<QString>& selectedConversationIDs() const { return m_selectedConversationIDs; }
    void setSelectedConversationIDs(const QSet<QString>& ids);
    const std::optional<QString>& selectedFolderID() const { return m_selectedFolderID; }
    void setSelectedFolderID(const std::optional<QString>& folderID);
    const QSet<QString>& expandedFolderIDs() const { return m_expandedFolderIDs; }
    void setExpandedFolderIDs(const QSet<QString>& folderIDs);
    const std::optional<QString>& dropTargetRowID() const { return m_dropTargetRowID; }
    void setDropTargetRowID(const std::optional<QString>& rowID);
    const std::optional<QString>& editingConversationID() const { return m_editingConversationID; }
    void setEditingConversationID(const std::optional<QString>& threadID);
    const QString& renameText() const { return m_renameText; }
    void setRenameText(const QString& text);
    bool confirmEmptyTrash() const { return m_confirmEmptyTrash; }
    void setConfirmEmptyTrash(bool confirm);

    // The Bool binding a row hands its drop hook: reading is "this row is the target"; writing
    // true makes it the target, writing false clears the target only while it is still this row.
    bool isDropTarget(const QString& rowID) const { return m_dropTargetRowID == rowID; }
    void setDropTarget(const QString& rowID, bool targeted);

signals:
    void selectedConversationIDsChanged();
    void selectedFolderIDChanged();
    void expandedFolderIDsChanged();
    void dropTargetRowIDChanged();
    void editingConversationIDChanged();
    void renameTextChanged();
    void confirmEmptyTrashChanged();

private:
    QSet<QString> m_selectedConversationIDs;
    std::optional<QString> m_selectedFolderID;
    QSet<QString> m_expandedFolderIDs;
    std::optional<QString> m_dropTargetRowID;
    std::optional<QString> m_editingConversationID;
    QString m_renameText;
    bool m_confirmEmptyTrash = false;
};
