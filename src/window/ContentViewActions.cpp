#include "window/ContentView.h"

// Least forms of the rename request and the branch-delete confirmation; the window's list
// actions complete them in place.

void ContentView::beginRename(const QString& threadID)
{
    if (!threadID.isEmpty())
        emit renameRequested(threadID);
}

void ContentView::setBranchToClose(const std::optional<QString>& threadID)
{
    if (m_branchToClose == threadID)
        return;
    m_branchToClose = threadID;
    emit branchToCloseChanged();
}
