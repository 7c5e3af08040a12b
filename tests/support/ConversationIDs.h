#pragma once

#include "app/Conversation.h"

#include <QList>
#include <QStringList>

// The thread ids of a conversation list, in its order: what list tests compare.
inline QStringList threadIDsOf(const QList<Conversation>& conversations)
{
    QStringList ids;
    ids.reserve(conversations.size());
    for (const Conversation& conversation : conversations)
        ids << conversation.threadID;
    return ids;
}
