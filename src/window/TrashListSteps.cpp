#include "window/TrashListSteps.h"

namespace TrashListSteps {

namespace {

bool trashStepsContain(const QList<Conversation>& list, const QString& threadID)
{
    for (const Conversation& conversation : list) {
        if (conversation.threadID == threadID)
            return true;
    }
    return false;
}

} // namespace

void appendToTrash(QList<Conversation>& trashed, const Conversation& entry)
{
    if (!trashStepsContain(trashed, entry.threadID))
        trashed.append(entry);
}

QList<Conversation> moveOut(Lists lists, const QSet<QString>& ids)
{
    QList<Conversation> removed;
    QList<Conversation> kept;
    kept.reserve(lists.conversations.size());
    for (const Conversation& conversation : std::as_const(lists.conversations)) {
        if (ids.contains(conversation.threadID))
            removed.append(conversation);
        else
            kept.append(conversation);
    }
    if (!removed.isEmpty())
        lists.conversations = kept;
    lists.sidebarOrder.removeIf([&ids](const QString& entry) { return ids.contains(entry); });
    if (!removed.isEmpty()) {
        QSet<QString> inTrash;
        for (const Conversation& conversation : std::as_const(lists.trashed))
            inTrash.insert(conversation.threadID);
        for (const Conversation& conversation : std::as_const(removed)) {
            if (!inTrash.contains(conversation.threadID)) {
                lists.trashed.append(conversation);
                inTrash.insert(conversation.threadID);
            }
        }
    }
    return removed;
}

void putBackRefused(Lists lists, const QList<Conversation>& removed, const QSet<QString>& refused)
{
    for (const Conversation& conversation : removed) {
        if (refused.contains(conversation.threadID))
            lists.conversations.append(conversation);
    }
    lists.trashed.removeIf([&refused](const Conversation& entry) { return refused.contains(entry.threadID); });
}

Restored restore(Lists lists, const QString& threadID)
{
    Restored result;
    for (const Conversation& conversation : std::as_const(lists.trashed)) {
        if (conversation.threadID == threadID) {
            result.entry = conversation;
            break;
        }
    }
    if (!result.entry)
        return result;
    lists.trashed.removeIf([&threadID](const Conversation& entry) { return entry.threadID == threadID; });
    if (!trashStepsContain(lists.conversations, threadID)) {
        lists.conversations.prepend(*result.entry);
        result.conversationsChanged = true;
    }
    if (!lists.sidebarOrder.contains(threadID)) {
        lists.sidebarOrder.prepend(threadID);
        result.orderChanged = true;
    }
    return result;
}

void rollBackRestore(Lists lists, const Restored& restored)
{
    if (!restored.entry)
        return;
    const QString threadID = restored.entry->threadID;
    if (restored.conversationsChanged) {
        for (qsizetype i = 0; i < lists.conversations.size(); ++i) {
            if (lists.conversations.at(i).threadID == threadID) {
                lists.conversations.removeAt(i);
                break;
            }
        }
    }
    if (restored.orderChanged)
        lists.sidebarOrder.removeOne(threadID);
    appendToTrash(lists.trashed, *restored.entry);
}

std::optional<Conversation> erase(QList<Conversation>& trashed, const QString& threadID)
{
    std::optional<Conversation> kept;
    for (const Conversation& conversation : std::as_const(trashed)) {
        if (conversation.threadID == threadID) {
            kept = conversation;
            break;
        }
    }
    trashed.removeIf([&threadID](const Conversation& entry) { return entry.threadID == threadID; });
    return kept;
}

} // namespace TrashListSteps
