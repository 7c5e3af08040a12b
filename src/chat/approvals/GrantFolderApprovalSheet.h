#pragma once

#include "chat/approvals/PendingGrantFolder.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class BackendEndpoint;
class FolderGrantPrompter;
class GrantFolderApprovalFlow;
class QLabel;
class QProgressBar;
class QPushButton;

// The sheet of a pending folder request: "Don't Allow" (Escape) answers "deny"; "Choose Folder…"
// (Return) runs the folder grant flow, and choosing a folder that covers the request is what
// answers "grant".
class GrantFolderApprovalSheet : public QDialog
{
    Q_OBJECT
public:
    // Without a prompter the sheet asks with dialogs over itself.
    GrantFolderApprovalSheet(BackendEndpoint* backend, PendingGrantFolder offer, std::function<void(const QString&)> onChoice,
                             QWidget* parent = nullptr, FolderGrantPrompter* prompter = nullptr);

    GrantFolderApprovalFlow* flow() const { return m_flow; }
    QPushButton* denyButton() const { return m_deny; }
    QPushButton* chooseButton() const { return m_choose; }

protected:
    void reject() override;

private:
    void refresh();

    GrantFolderApprovalFlow* m_flow = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_path = nullptr;
    QPushButton* m_deny = nullptr;
    QPushButton* m_choose = nullptr;
    QProgressBar* m_progress = nullptr;
};
