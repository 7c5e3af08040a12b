#pragma once

#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <set>

// Puts the store requests of one conversation (trash, restore, erase) in line: each waits until
// every request asked for earlier on that conversation has been answered, so a restore sent
// right after a move to the Trash can never reach the backend first. Requests on different
// conversations do not wait for each other.
class ConversationRequestQueue : public QObject
{
    Q_OBJECT
public:
    explicit ConversationRequestQueue(QObject* parent = nullptr);

    // A place in the conversation's line; hand it to waitForTurn and, in every case, to finish.
    quint64 enqueue(const QString& threadID);
    // Returns once every earlier place of the conversation has finished (throws when cancelled).
    QCoro::Task<> waitForTurn(CancelToken token, QString threadID, quint64 ticket);
    // Ends a place, whether its request ran or was given up; later places move on.
    void finish(const QString& threadID, quint64 ticket);

    // Places not yet finished for the conversation.
    int pendingCount(const QString& threadID) const;

signals:
    void turnAdvanced(const QString& threadID);

private:
    struct Line
    {
        quint64 next = 1;
        quint64 serving = 1;
        std::set<quint64> finishedAhead; // finished before their turn came
    };
    QHash<QString, Line> m_lines;
};
