#pragma once

#include "chat/engine/ChatViewState.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The thread's coordinator, council and background work as the chat shows them: published
// fields that announce their changes through the chat view state's signals.
class ChatThreadActivity
{
public:
    explicit ChatThreadActivity(ChatViewState& state);

    bool coordinatorMode() const { return m_coordinatorMode; }
    void setCoordinatorMode(bool value);
    int coordinatorOpenTasks() const { return m_coordinatorOpenTasks; }
    void setCoordinatorOpenTasks(int value);
    const QString& coordinatorBatchID() const { return m_coordinatorBatchID; }
    void setCoordinatorBatchID(const QString& value);
    bool councilActive() const { return m_councilActive; }
    void setCouncilActive(bool value);
    bool councilAwaitingSynthesis() const { return m_councilAwaitingSynthesis; }
    void setCouncilAwaitingSynthesis(bool value);
    bool councilFailed() const { return m_councilFailed; }
    void setCouncilFailed(bool value);
    const QString& councilFailureSummary() const { return m_councilFailureSummary; }
    void setCouncilFailureSummary(const QString& value);
    const QString& councilFailureBatchID() const { return m_councilFailureBatchID; }
    void setCouncilFailureBatchID(const QString& value);
    const QString& councilBatchID() const { return m_councilBatchID; }
    void setCouncilBatchID(const QString& value);
    const QString& councilSeatInProgress() const { return m_councilSeatInProgress; }
    void setCouncilSeatInProgress(const QString& value);
    const QString& councilPendingOfferID() const { return m_councilPendingOfferID; }
    void setCouncilPendingOfferID(const QString& value);
    const QString& councilPendingOfferRationale() const { return m_councilPendingOfferRationale; }
    void setCouncilPendingOfferRationale(const QString& value);
    int coordinatorBlockedTasks() const { return m_coordinatorBlockedTasks; }
    void setCoordinatorBlockedTasks(int value);
    const QList<ChatViewState::BackgroundWorkItem>& backgroundWork() const { return m_backgroundWork; }
    void setBackgroundWork(const QList<ChatViewState::BackgroundWorkItem>& value);

    // The thread state's "background_work" rows; a list with a row that is not an object is none.
    static QList<ChatViewState::BackgroundWorkItem> parseBackgroundWork(const QJsonObject& reply);
    static std::optional<ChatViewState::BackgroundWorkItem> backgroundWorkItem(const QJsonObject& row);
    static QDateTime parseWorkTimestamp(const std::optional<QString>& text);
    void upsertBackgroundWork(const QString& taskID, const QString& note, const QString& title, const QString& status);
    static QStringList appendingWorkNote(const QString& note, QStringList notes);
    // {"done", "gave_up", "cancelled", "blocked"}
    static const QSet<QString>& backgroundWorkTerminalStatuses();

private:
    ChatViewState& m_state;
    bool m_coordinatorMode{false};
    int m_coordinatorOpenTasks{0};
    QString m_coordinatorBatchID;
    bool m_councilActive{false};
    bool m_councilAwaitingSynthesis{false};
    bool m_councilFailed{false};
    QString m_councilFailureSummary;
    QString m_councilFailureBatchID;
    QString m_councilBatchID;
    QString m_councilSeatInProgress;
    QString m_councilPendingOfferID;
    QString m_councilPendingOfferRationale;
    int m_coordinatorBlockedTasks{0};
    QList<ChatViewState::BackgroundWorkItem> m_backgroundWork;
};
