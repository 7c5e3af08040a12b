#pragma once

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

// A command as it will run, made safe to read, and read back to exactly that command: every
// character shows as itself or as a mark in angle brackets (which the command's own brackets
// never pass for, as they are marked too).
// - Printable ASCII, the line feed, and runs of at most eight spaces inside a line stay.
// - Other ASCII controls show as their code ("⟨U+001B⟩" for the escape character).
// - A longer run of spaces, and any run at the end of a line, shows counted ("⟨12 spaces⟩").
// - A run of two or more empty lines shows as one line that counts them ("⟨60 blank lines⟩"),
//   so a line far below a harmless first line is in view with it.
// - Every other character is followed by its code ("ѕ⟨U+0455⟩"), so a look-alike letter never
//   passes for an ASCII one; one that draws nothing or changes how its neighbours draw (format
//   and direction characters, separators, joining marks, right-to-left letters) or a lone
//   surrogate shows as its code alone ("⟨U+202E⟩").
QString visibleCommandText(const QString& command);

// The command as the approval shows it: secrets redacted, then visibleCommandText.
QString shownCommandText(const QString& command);

// A text as itself except what draws nothing or changes how its neighbours draw: controls other
// than the line feed and the tab, format and direction characters, line and paragraph separators
// and lone surrogates show as their code alone ("⟨U+202E⟩"). For texts that are no command, where
// letters of any script read as they are.
QString visibleControlText(const QString& text);

// The message of a shell or AppleScript prompt: the description cleaned to one line and
// redacted, and the command as shownCommandText.
QString shellConfirmMessage(const QString& command, const std::optional<QString>& description, bool isAppleScript);

// Reply-file checks.
bool isDirectoryOwnedByCurrentUser(const QString& path);
std::optional<QString> trimmedNonEmptyString(const QJsonValue& value);
bool replyFileMatchesRequest(const QString& path, const QString& requestID);
