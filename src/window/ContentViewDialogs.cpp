// The window's one dialog at a time, its stored error texts and its rename and folder sheets.
#include "window/ContentView.h"
#include "window/MainWindowFrame.h"

#include "app/BackendEndpoint.h"
#include "app/BackendRequest.h"
#include "app/TrustSeverity.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "window/AboutKavoView.h"
#include "window/ConversationNameSheets.h"
#include "window/InlineStatusLine.h"
#include "window/LegalDocumentSheet.h"
#include "window/sidebar/ExpandedFolderStorage.h"
#include "window/sidebar/SidebarListState.h"

#include <QDialog>

void ContentView::presentDialog(QWidget* dialog)
{
    // One sheet or alert at a time: a new one replaces the one shown, whose answers no longer
    // count (they would clear the new one's state).
    if (m_presentedDialog && m_presentedDialog != dialog) {
        m_presentedDialog->disconnect(this);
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
            m_frame->statusLine()->show(**field, TrustSeverity::warn);
        field->reset();
    }
}

void ContentView::buildNameSheets()
{
    ConversationNameSheets::Context sheets;
    sheets.hooks = actionHooks();
    sheets.connection = [this] { return connectionNow(m_endpoint.data()); };
    sheets.presentedDialog = [this] { return presentedDialog(); };
    sheets.reportFolderError = [this](const QString& message) {
        m_folderCreationError = message;
        reportErrorFields();
    };
    sheets.reportErrors = [this] { reportErrorFields(); };
    sheets.applyRename = [this](const QString& threadID, const QString& title) {
        for (qsizetype i = 0; i < m_list->conversations().size(); ++i) {
            if (m_list->conversations().at(i).threadID == threadID) {
                QList<Conversation> renamedList = m_list->conversations();
                renamedList[i].title = title;
                m_list->setConversations(renamedList);
                m_selection->retitle(threadID, title);
                m_list->showInSidebar();
                break;
            }
        }
        m_tabs->retitleBranch(threadID, title);
    };
    sheets.applyCreatedFolder = [this](ConversationFolder folder) {
        m_list->placeFolderAtTop(folder);
        m_sidebarState->setSelectedFolderID(folder.id);
        QSet<QString> expanded = m_sidebarState->expandedFolderIDs();
        expanded.insert(folder.id);
        m_list->setExpandedFolderIDs(expanded);
        m_sidebarState->setExpandedFolderIDs(expanded);
        persistExpandedFolderIDs(expanded);
        m_list->showInSidebar();
        return m_listActions->persistFolderOrder();
    };
    sheets.reloadList = [this](CancelToken token) { return m_listLoader->reload(token); };
    m_nameSheets = new ConversationNameSheets(std::move(sheets), this);
}

// MARK: stored error texts

void ContentView::surfaceStoredError(std::optional<QString>& field, const std::optional<QString>& text)
{
    field = text;
    if (!text || text->isEmpty())
        return;
    const QString message = *text;
    field.reset(); // the same text later counts as new
    m_frame->statusLine()->show(message, TrustSeverity::warn);
}

void ContentView::setBranchCreationError(const std::optional<QString>& text)
{
    surfaceStoredError(m_branchCreationError, text);
}

void ContentView::setFolderCreationError(const std::optional<QString>& text)
{
    surfaceStoredError(m_folderCreationError, text);
}

void ContentView::setConversationActionError(const std::optional<QString>& text)
{
    surfaceStoredError(m_conversationActionError, text);
}

// MARK: window commands

void ContentView::showCommandPaletteCommand()
{
    // Not over the welcome tour, nor over a shell confirmation or folder grant waiting for an answer.
    if (m_showOnboarding || m_shellPoller->hasPendingPrompt())
        return;
    presentCommandPalette();
}

void ContentView::showAboutCommand()
{
    presentDialog(new AboutKavoView(this));
}

void ContentView::showLegalDocumentCommand(BundledLegalDocuments::Document document)
{
    presentDialog(new LegalDocumentSheet(document, this));
}
