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

// A command as it will run, made safe to read: control, format and separator characters other
// than the plain space and the line feed show as visible marks (a control picture such as "␛",
// or "⟨U+202E⟩"), and a run of two or more blank lines shows as one line that counts them, so a
// line far below a harmless first line is in view with it. Every other character stays.
QString visibleCommandText(const QString& command);

// The message of a shell or AppleScript prompt. Both the description and the command pass
// through the secret redaction; the command is shown as visibleCommandText.
QString shellConfirmMessage(const QString& command, const std::optional<QString>& description, bool isAppleScript);

// Reply-file checks.
bool isDirectoryOwnedByCurrentUser(const QString& path);
std::optional<QString> trimmedNonEmptyString(const QJsonValue& value);
bool replyFileMatchesRequest(const QString& path, const QString& requestID);
