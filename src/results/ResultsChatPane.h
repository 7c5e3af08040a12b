#pragma once

#include "knowledge/EmbeddedChatView.h"
#include "knowledge/WorkspaceChatContexts.h"
#include "knowledge/WorkspaceChatPanes.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <optional>

class BackendEndpoint;
class ChatViewModel;
class QWidget;
class ResultsSession;

namespace ResultsChatPaneRules {
// The trimmed title, else "this result"; " · Revision N" when a revision is shown.
QString label(const std::optional<QString>& projectTitle, const std::optional<qint64>& revisionNumber);
WorkspaceChatHeader header(const ResultsSession& session);
// Always sent, empty with nothing open.
QJsonObject focus(const ResultsSession& session);
// A project is viewed or bound, or the session shows an item.
bool isSomethingOpen(const ResultsSession& session);
// The thread of the viewed project, else of the bound project, else the conversation the workspace
// follows.
QString thread(const ResultsSession& session);
} // namespace ResultsChatPaneRules

// Chat about the result on screen.
class ResultsChatPane : public WorkspaceChatPane
{
    Q_OBJECT
public:
    ResultsChatPane(ResultsSession* session, ChatViewModel* chat, BackendEndpoint* backend, QWidget* parent = nullptr);

protected:
    WorkspaceChatHeader currentHeader() const override;
    EmbeddedChatView::Focus currentFocus() const override;
    QString currentThreadKey() const override;
    QCoro::Task<> bindThread(CancelToken token) override;

private:
    QPointer<ResultsSession> m_session;
};
