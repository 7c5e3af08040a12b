#include "vault/VaultChatPane.h"

#include "app/BackendEndpointCalls.h"
#include "chat/engine/ChatViewModel.h"
#include "vault/VaultWorkspaceSession.h"

VaultChatPane::VaultChatPane(VaultWorkspaceSession* session, ChatViewModel* chat, BackendEndpoint* backend,
                             QWidget* parent)
    : WorkspaceChatPane(chat, backend, parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("VaultChatPane"));
    if (m_session) {
        connect(m_session, &VaultWorkspaceSession::selectedNoteIDChanged, this, &VaultChatPane::refresh);
        connect(m_session, &VaultWorkspaceSession::selectedProjectIDChanged, this, &VaultChatPane::refresh);
        connect(m_session, &VaultWorkspaceSession::selectedVaultFolderPathChanged, this, &VaultChatPane::refresh);
    }
    refresh();
}

void VaultChatPane::setNames(const QString& noteTitle, const QString& projectName)
{
    if (m_noteTitle == noteTitle && m_projectName == projectName)
        return;
    m_noteTitle = noteTitle;
    m_projectName = projectName;
    refresh();
}

VaultChatContext VaultChatPane::context() const
{
    if (!m_session)
        return VaultChatContext::library();
    return VaultChatContext::from(m_session->selectedNoteID(), m_session->selectedProjectID(),
                                  m_session->selectedVaultFolderPath(), m_noteTitle, m_projectName);
}

QJsonObject VaultChatPane::conversationBody() const
{
    if (!m_session)
        return {};
    return VaultChatPaneRules::conversationBody(m_session->selectedNoteID(), m_session->selectedProjectID());
}

WorkspaceChatHeader VaultChatPane::currentHeader() const
{
    return context().header();
}

EmbeddedChatView::Focus VaultChatPane::currentFocus() const
{
    EmbeddedChatView::Focus focus;
    focus.vault = VaultChatPaneRules::focus(conversationBody(), m_noteTitle, m_projectName);
    return focus;
}

QString VaultChatPane::currentThreadKey() const
{
    if (!m_session)
        return QStringLiteral("library");
    return VaultChatPaneRules::threadKey(m_session->selectedNoteID(), m_session->selectedProjectID(),
                                         m_session->selectedVaultFolderPath());
}

QCoro::Task<> VaultChatPane::bindThread(CancelToken token)
{
    QCoro::Task<std::optional<QString>> asking = askingThread(token, QStringLiteral("vault/conversation"), conversationBody());
    const std::optional<QString> threadID = co_await token.task(std::move(asking));
    if (threadID && m_chat)
        m_chat->switchThread(m_backend.data(), *threadID);
}
