#include "chat/engine/ChatThreadActivity.h"

ChatThreadActivity::ChatThreadActivity(ChatViewModel& chat) : m_chat(chat) {}

void ChatThreadActivity::setCoordinatorMode(bool value)
{
    if (m_coordinatorMode == value)
        return;
    m_coordinatorMode = value;
    emit m_chat.coordinatorModeChanged();
}

void ChatThreadActivity::setCoordinatorOpenTasks(int value)
{
    if (m_coordinatorOpenTasks == value)
        return;
    m_coordinatorOpenTasks = value;
    emit m_chat.coordinatorOpenTasksChanged();
}

void ChatThreadActivity::setCoordinatorBatchID(const QString& value)
{
    if (m_coordinatorBatchID == value)
        return;
    m_coordinatorBatchID = value;
    emit m_chat.coordinatorBatchIDChanged();
}

void ChatThreadActivity::setCouncilActive(bool value)
{
    if (m_councilActive == value)
        return;
    m_councilActive = value;
    emit m_chat.councilActiveChanged();
}

void ChatThreadActivity::setCouncilAwaitingSynthesis(bool value)
{
    if (m_councilAwaitingSynthesis == value)
        return;
    m_councilAwaitingSynthesis = value;
    emit m_chat.councilAwaitingSynthesisChanged();
}

void ChatThreadActivity::setCouncilFailed(bool value)
{
    if (m_councilFailed == value)
        return;
    m_councilFailed = value;
    emit m_chat.councilFailedChanged();
}

void ChatThreadActivity::setCouncilFailureSummary(const QString& value)
{
    if (m_councilFailureSummary == value)
        return;
    m_councilFailureSummary = value;
    emit m_chat.councilFailureSummaryChanged();
}

void ChatThreadActivity::setCouncilFailureBatchID(const QString& value)
{
    if (m_councilFailureBatchID == value)
        return;
    m_councilFailureBatchID = value;
    emit m_chat.councilFailureBatchIDChanged();
}

void ChatThreadActivity::setCouncilBatchID(const QString& value)
{
    if (m_councilBatchID == value)
        return;
    m_councilBatchID = value;
    emit m_chat.councilBatchIDChanged();
}

void ChatThreadActivity::setCouncilSeatInProgress(const QString& value)
{
    if (m_councilSeatInProgress == value)
        return;
    m_councilSeatInProgress = value;
    emit m_chat.councilSeatInProgressChanged();
}

void ChatThreadActivity::setCouncilPendingOfferID(const QString& value)
{
    if (m_councilPendingOfferID == value)
        return;
    m_councilPendingOfferID = value;
    emit m_chat.councilPendingOfferIDChanged();
}

void ChatThreadActivity::setCouncilPendingOfferRationale(const QString& value)
{
    if (m_councilPendingOfferRationale == value)
        return;
    m_councilPendingOfferRationale = value;
    emit m_chat.councilPendingOfferRationaleChanged();
}

void ChatThreadActivity::setCoordinatorBlockedTasks(int value)
{
    if (m_coordinatorBlockedTasks == value)
        return;
    m_coordinatorBlockedTasks = value;
    emit m_chat.coordinatorBlockedTasksChanged();
}

void ChatThreadActivity::setBackgroundWork(const QList<ChatViewModel::BackgroundWorkItem>& value)
{
    if (m_backgroundWork == value)
        return;
    m_backgroundWork = value;
    emit m_chat.backgroundWorkChanged();
}
