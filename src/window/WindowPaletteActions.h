#pragma once

#include "app/MainWorkspaceMode.h"
#include "design/RightPane.h"
#include "window/PaletteAction.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

// What the command palette's actions do in the main window.
struct WindowPaletteCommands
{
    std::function<void()> newConversation;
    std::function<void()> duplicateTab;
    std::function<void()> searchAll;
    std::function<void(RightPane pane)> togglePane;
    std::function<void()> openKnowledge;
    std::function<void(MainWorkspaceMode mode)> setWorkspaceMode;
    std::function<void()> copySupportSnippet;
    std::function<void()> showShortcuts;
};

// The palette's actions in the order it lists them. Duplicate Tab only when a tab can be
// duplicated; Voice only while voice conversation mode is on; the memory inspector toggle acts only
// while its switch is on. Each action of the window does nothing once `owner` is gone.
QList<PaletteAction> windowPaletteActions(const WindowPaletteCommands& commands, bool canDuplicateTab,
                                          const QPointer<const QObject>& owner);
