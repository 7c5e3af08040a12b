#pragma once

#include "chat/transcript/ChatHint.h"
#include "chat/transcript/StarterTapAction.h"

#include <QList>
#include <QString>

#include <optional>

// One starter chip of an empty conversation. Identified by its title. A prompt may hold
// "{folder}", which the screen running a grantFolder starter replaces with the granted folder.
struct ChatStarterPrompt
{
    QString icon;
    QString title;
    QString prompt;
    StarterTapAction action = StarterTapAction::fillComposer();

    const QString& id() const { return title; }
    bool operator==(const ChatStarterPrompt&) const = default;
};

// The fixed catalogues, built once on first use (the dashboard hint keeps the shortcut of that moment).
const QList<ChatHint>& allChatHints();
const QList<ChatStarterPrompt>& allStarterPrompts();

// The text shown before a grantFolder starter asks for access; nothing for the other actions.
std::optional<QString> folderAccessExplanation(const ChatStarterPrompt& starter);

// The rotation counter's next value, cycling through hints × starters values (negative counters
// are brought into range first).
int nextStarterRotation(int counter);
