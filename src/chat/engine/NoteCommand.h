#pragma once

#include <QString>

#include <optional>

// The "/note" command of a composer: nothing when the text is not a note command, the empty
// text for the bare command, else the note's body (trimmed). Pure; any thread.
std::optional<QString> parseNoteCommand(const QString& text);
