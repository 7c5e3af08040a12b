#include "chat/approvals/GrantFolderApprovalFlow.h"

#include "app/BackendEndpointCalls.h"
#include "app/FolderGrants.h"
#include "chat/approvals/GrantFolderOffer.h"

GrantFolderApprovalFlow::GrantFolderApprovalFlow(BackendEndpoint* backend, FolderGrantPrompter* prompter,
                                                 PendingGrantFolder offer, std::function<void(const QString&)> onChoice,
                                                 QObject* parent)
    : QObject(parent), m_backend(backend), m_prompter(prompter), m_offer(std::move(offer)), m_onChoice(std::move(onChoice))
{
}

QString GrantFolderApprovalFlow::startingFolder(const QString& path)
{
    return GrantFolderOffer{path, {}, {}}.folderURL();
}

void GrantFolderApprovalFlow::deny()
{
    if (m_inProgress)
        return;
    answer(QStringLiteral("deny"));
}

void GrantFolderApprovalFlow::chooseFolder()
{
    if (m_inProgress || m_answered)
        return;
    setInProgress(true);
    m_task.start([this](CancelToken token) -> QCoro::Task<> {
        const QString requested = GrantFolderOffer::expandedPath(m_offer.path.trimmed());
        const std::optional<QString> start = startingFolder(m_offer.path);
        const std::optional<QString> suggested = requested;
        const std::optional<QString> granted = co_await token.task(grantFolderAccess(
            token, m_backend, m_prompter, m_offer.title, m_offer.message, start, suggested));
        // A folder that does not cover what was asked for is no answer to the request.
        bool covers = false;
        if (granted)
            covers = isCoveredByAllowedFolder(requested, QStringList{*granted});
        setInProgress(false);
        if (covers)
            answer(QStringLiteral("grant"));
        else
            answer(QStringLiteral("deny"));
    });
}

void GrantFolderApprovalFlow::setInProgress(bool inProgress)
{
    if (m_inProgress == inProgress)
        return;
    m_inProgress = inProgress;
    emit inProgressChanged();
}

void GrantFolderApprovalFlow::answer(const QString& choice)
{
    if (m_answered)
        return;
    m_answered = true;
    if (m_onChoice)
        m_onChoice(choice);
}
