#pragma once

#include "platform/OwnedTask.h"
#include "window/sidebar/SidebarDisplayRow.h"
#include "window/sidebar/SidebarDragPayload.h"
#include "window/sidebar/SidebarDropEnvironment.h"

#include <QCoroTask>
#include <QString>

class QMimeData;

// Drops on the sidebar's conversation list: a dragged conversation or folder is reordered among
// the top-level entries, filed into a folder or taken out of one. Only the data of the sidebar's
// own drags (SidebarDragMimeData, made in this process) is read; anything else is refused. A
// drop is answered at once and applied on a later turn of the event loop.

// A drop on a row. Clears the drop target first; false when the data is not a sidebar drag.
bool handleSidebarRowDrop(const QMimeData* mimeData, const SidebarDisplayRow& row,
                          const SidebarDropEnvironment& environment);
// A drop on the list outside the rows.
bool handleSidebarContainerDrop(const QMimeData* mimeData, const SidebarDropEnvironment& environment);

// What a row drop does with its payload text (internal to the drop, public for tests).
void applySidebarRowDropPayload(const QString& text, const SidebarDisplayRow& row,
                                const SidebarDropEnvironment& environment);
void applySidebarContainerDropPayload(const QString& text, const SidebarDropEnvironment& environment);

// Moves a top-level entry directly above another and derives the folder order, the folder list
// and the conversation list from the new sidebar order; then stores both orders. Nothing
// changes when the ids are equal or either is missing from the sidebar order.
void moveSidebarItem(const QString& draggedID, const QString& targetID, const SidebarDropEnvironment& environment);

// Takes a filed conversation out of its folder on the backend; only then places it above
// `targetThreadID` (or last) in the sidebar order. A failure shows its text and changes nothing.
QCoro::Task<> moveConversationOutOfFolder(CancelToken token, QString threadID, QString targetThreadID,
                                          SidebarDropEnvironment environment);
// Takes a filed conversation out of its folder and, if new there, puts it first in the sidebar
// order. A top-level conversation does not move.
QCoro::Task<> moveConversationToTopLevel(CancelToken token, QString threadID, SidebarDropEnvironment environment);
