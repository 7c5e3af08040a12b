#pragma once

#include "chat/approvals/ShownCommand.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// Text rules of approval prompts: cleaning the texts the backend sends, the request kinds and
// their titles, the "allow_cache" flag, the prompt message, and the checks around the reply file.

// Control and format characters become spaces and runs of white space collapse to one space
// (which also trims the ends). No length cap.
QString cleanedDetailText(const QString& text);

// The text itself when it has at most `limit` characters, else its first `limit` - 1 characters
// and "…" (characters are user-perceived characters).
QString cappedDetailText(const QString& text, qsizetype limit);

// Cleaned and capped; nothing gives "".
QString sanitizedDetailText(const std::optional<QString>& text, qsizetype limit);

// Cleaned and capped and with secrets redacted (cleaned first, so a secret cannot hide behind a
// control character, and redacted before the cap, so a cut never shows half a secret).
QString shownDetailText(const std::optional<QString>& text, qsizetype limit);

// A multi-line preview: every line cleaned and capped at 400 characters, blank lines kept,
// the whole at most 4000 characters before a tail "\n…". With `redact`, secrets are removed too.
QString sanitizedPreviewText(const std::optional<QString>& text, bool redact = false);

// A count the backend did not list: 0 to 9999; anything but a number gives 0.
int elidedCount(const QJsonValue& value);

// One of "shell" (the default), "applescript", "setting_change", "host_fix", "file_mutation",
// "document_change".
QString normalizedConfirmKind(const std::optional<QString>& kind);

// The prompt title of a (normalised) kind.
QString confirmKindTitle(const std::optional<QString>& kind);

// Whether the prompt may offer approvals for a limited time. A missing flag (Undefined) gives
// false: only a backend that says so gets a timed blanket approval.
bool parseAllowCache(const QJsonValue& value);

// The command as an approval shows it (ShownCommand.h), whole: nothing the command holds is
// masked, so nothing the model wrote can hide behind a mask.
QString visibleCommandText(const QString& command);
// The same with the places of secrets Kavo keeps shown as their names.
QString shownCommandText(const QString& command, const QList<CommandSecret>& secrets = {});

// A text as itself except what draws nothing or changes how its neighbours draw: controls other
// than the line feed and the tab, format and direction characters, line and paragraph separators
// and lone surrogates show as their code alone ("⟨U+202E⟩"). For texts that are no command, where
// letters of any script read as they are.
QString visibleControlText(const QString& text);
// The same on one line: its lines joined by the line-break mark, as a shown command's.
QString visibleControlLine(const QString& text);

// The message of a shell or AppleScript prompt: the description cleaned to one line and
// redacted, and the command as shownCommandText.
QString shellConfirmMessage(const QString& command, const std::optional<QString>& description, bool isAppleScript,
                            const QList<CommandSecret>& secrets = {});

// Who asks, in Kavo's words: the board task when the request names one ("Asked by the board
// task “Backup”"), else the conversation by its title (`conversationTitle`, nothing when the
// window does not know it); empty when the request names neither. Names are cleaned to one line.
QString approvalAskerText(const QString& threadID, const QString& taskID, const QString& taskTitle,
                          const std::optional<QString>& conversationTitle);

// Reply-file checks.
bool isDirectoryOwnedByCurrentUser(const QString& path);
std::optional<QString> trimmedNonEmptyString(const QJsonValue& value);
bool replyFileMatchesRequest(const QString& path, const QString& requestID);
