#include "window/ContentView.h"

#include "app/BackendRequest.h"
#include "app/TrustSeverity.h"
#include "window/ConversationNameSheets.h"
#include "window/sidebar/ExpandedFolderStorage.h"
#include "window/sidebar/SidebarListState.h"

#include <QDialog>

void ContentView::presentDialog(QWidget* dialog)
{
    // One sheet or alert at a time: a new one replaces the one shown, whose answers no longer
    // count (they would clear the new one's state).
    if (m_presentedDialog && m_presentedDialog != dialog) {
        m_presentedDialog->disconnect(this);
        m_presentedDialog->disconnect(m_nameSheets);
        m_presentedDialog->close();
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    m_presentedDialog = dialog;
    if (auto* modal = qobject_cast<QDialog*>(dialog))
        modal->open();
    else
        dialog->show();
    // The modal flag follows the sheet in and out.
    connect(dialog, &QObject::destroyed, this, &ContentView::scheduleModalPresentedUpdate);
    updateModalPresented();
    emit dialogPresented(dialog);
}

void ContentView::dismissPresentedDialog(const QString& objectName)
{
    if (!m_presentedDialog || m_presentedDialog->objectName() != objectName)
        return;
    m_presentedDialog->disconnect(this);
    m_presentedDialog->close();
}

void ContentView::reportErrorFields()
{
    for (std::optional<QString>* field : {&m_folderCreationError, &m_conversationActionError, &m_branchCreationError}) {
        if (field->has_value() && !(*field)->isEmpty())
            showInlineStatus(**field, TrustSeverity::warn);
        field->reset();
    }
}

void ContentView::buildNameSheets()
{
    ConversationNameSheets::Context sheets;
    sheets.window = this;
    sheets.service = &m_conversationService;
    sheets.connection = [this] { return connectionNow(m_endpoint.data()); };
    sheets.presentDialog = [this](QWidget* dialog) { presentDialog(dialog); };
    sheets.presentedDialog = [this] { return presentedDialog(); };
    sheets.showStatus = [this](const QString& message, TrustSeverity severity) { showInlineStatus(message, severity); };
    sheets.reportFolderError = [this](const QString& message) {
        m_folderCreationError = message;
        reportErrorFields();
    };
    sheets.reportErrors = [this] { reportErrorFields(); };
    sheets.applyRename = [this](const QString& threadID, const QString& title) {
        for (qsizetype i = 0; i < m_conversations.size(); ++i) {
            if (m_conversations.at(i).threadID == threadID) {
                QList<Conversation> conversations = m_conversations;
                conversations[i].title = title;
                setConversationsLocally(conversations);
                if (m_selectedConversation && m_selectedConversation->threadID == threadID) {
                    m_selectedConversation->title = title;
                    emit selectionChanged();
                }
                pushSidebarContent();
                break;
            }
        }
        if (auto entry = m_branchMetadata.find(threadID); entry != m_branchMetadata.end()) {
            entry->title = title;
            emit tabsChanged();
        }
    };
    sheets.applyCreatedFolder = [this](ConversationFolder folder) -> QCoro::Task<> {
        m_folderLayout.sidebarOrder.removeAll(folder.id);
        m_folderLayout.sidebarOrder.prepend(folder.id);
        m_folderLayout.folders.removeIf([&folder](const ConversationFolder& entry) { return entry.id == folder.id; });
        m_folderLayout.folders.prepend(folder);
        m_folderLayout.folderDisplayOrder.removeAll(folder.id);
        m_folderLayout.folderDisplayOrder.prepend(folder.id);
        m_sidebarState->setSelectedFolderID(folder.id);
        QSet<QString> expanded = m_sidebarState->expandedFolderIDs();
        expanded.insert(folder.id);
        m_folderLayout.expandedFolderIDs = expanded;
        m_sidebarState->setExpandedFolderIDs(expanded);
        persistExpandedFolderIDs(expanded);
        m_folderLayout.seenFolderIDs.insert(folder.id);
        pushSidebarContent();
        return persistFolderOrder();
    };
    sheets.reloadList = [this](CancelToken token) { return runTrackedListLoad(token); };
    m_nameSheets = new ConversationNameSheets(std::move(sheets), this);
}
