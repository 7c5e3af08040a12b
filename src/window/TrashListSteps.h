#pragma once

#include "app/Conversation.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The local list changes of the Trash actions, made before the backend answers and undone when
// it refuses. Each works on the window's lists in place; ids compare exactly.
namespace TrashListSteps {

struct Lists
{
    QList<Conversation>& conversations;
    QList<Conversation>& trashed;
    QStringList& sidebarOrder;
};

// Moving to the Trash: the listed conversations among `ids` leave the list (returned in list
// order) and the sidebar order, and join the end of the Trash unless already there.
QList<Conversation> moveOut(Lists lists, const QSet<QString>& ids);
// The refused ones come back at the end of the list and leave the Trash again.
void putBackRefused(Lists lists, const QList<Conversation>& removed, const QSet<QString>& refused);

// Restore: the Trash entry (if any) leaves the Trash and goes to the top of the list and the
// sidebar order unless already there. Returns the entry and what was added.
struct Restored
{
    std::optional<Conversation> entry;
    bool conversationsChanged = false; // the entry was put into the list
    bool orderChanged = false;         // its id was put into the sidebar order
};
Restored restore(Lists lists, const QString& threadID);
// A refused restore takes back only what it added, and puts the entry at the end of the Trash.
void rollBackRestore(Lists lists, const Restored& restored);

// Erase: the entry leaves the Trash (returned when it was there).
std::optional<Conversation> erase(QList<Conversation>& trashed, const QString& threadID);
// Appends the entry to the Trash unless one with its id is there.
void appendToTrash(QList<Conversation>& trashed, const Conversation& entry);

} // namespace TrashListSteps
