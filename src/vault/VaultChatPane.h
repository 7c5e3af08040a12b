#pragma once

#include "knowledge/EmbeddedChatView.h"
#include "knowledge/WorkspaceChatContexts.h"
#include "knowledge/WorkspaceChatPanes.h"
#include "platform/OwnedTask.h"
#include "vault/VaultChatContext.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

class BackendEndpoint;
class ChatViewModel;
class QWidget;
class VaultWorkspaceSession;

// Chat about the selected note, folder, project or the whole vault. The owner names the note
// and the project, which the session knows only by id.
class VaultChatPane : public WorkspaceChatPane
{
    Q_OBJECT
public:
    VaultChatPane(VaultWorkspaceSession* session, ChatViewModel* chat, BackendEndpoint* backend,
                  QWidget* parent = nullptr);

    void setNames(const QString& noteTitle, const QString& projectName);

protected:
    WorkspaceChatHeader currentHeader() const override;
    EmbeddedChatView::Focus currentFocus() const override;
    QString currentThreadKey() const override;
    QCoro::Task<> bindThread(CancelToken token) override;

private:
    VaultChatContext context() const;
    QJsonObject conversationBody() const;

    QPointer<VaultWorkspaceSession> m_session;
    QString m_noteTitle;
    QString m_projectName;
};
