#pragma once

#include "knowledge/KnowledgeConnectionSource.h"

#include <QPointer>
#include <QString>

#include <functional>

class AppCommands;
enum class MainWorkspaceMode;

// What the connections explorer hands back to its host: switching the main window's mode,
// closing and opening a document or a library's synthesis, and the application's commands
// whose chat takes the explorer's prompts. Every member is optional.
struct KnowledgeExplorerHandlers
{
    std::function<void(MainWorkspaceMode)> onSelectWorkspaceMode;
    std::function<void(const KnowledgeConnectionSource&)> onDismissAndOpenSource;
    std::function<void(const QString&)> onDismissAndOpenSynthesis;
    QPointer<AppCommands> commands;
};
