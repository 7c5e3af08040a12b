#include "window/ConversationRequestQueue.h"

ConversationRequestQueue::ConversationRequestQueue(QObject* parent)
    : QObject(parent)
{
}

quint64 ConversationRequestQueue::enqueue(const QString& threadID)
{
    Line& line = m_lines[threadID];
    return line.next++;
}

QCoro::Task<> ConversationRequestQueue::waitForTurn(CancelToken token, QString threadID, quint64 ticket)
{
    for (;;) {
        const auto found = m_lines.constFind(threadID);
        if (found == m_lines.constEnd() || found->serving >= ticket)
            co_return;
        co_await token.signal(this, &ConversationRequestQueue::turnAdvanced);
    }
}

void ConversationRequestQueue::finish(const QString& threadID, quint64 ticket)
{
    const auto found = m_lines.find(threadID);
    if (found == m_lines.end() || ticket < found->serving || ticket >= found->next)
        return;
    Line& line = *found;
    line.finishedAhead.insert(ticket);
    bool advanced = false;
    while (!line.finishedAhead.empty() && *line.finishedAhead.begin() == line.serving) {
        line.finishedAhead.erase(line.finishedAhead.begin());
        ++line.serving;
        advanced = true;
    }
    if (line.serving == line.next)
        m_lines.erase(found); // nothing waits: forget the conversation
    if (advanced)
        emit turnAdvanced(threadID);
}

int ConversationRequestQueue::pendingCount(const QString& threadID) const
{
    const auto found = m_lines.constFind(threadID);
    if (found == m_lines.constEnd())
        return 0;
    return int(found->next - found->serving - found->finishedAhead.size());
}
