#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// Small rules the chat stream's dispatcher applies to event payloads. The two sets are
// process-wide and touched only on the GUI thread.

// Event types delivered whatever conversation a view model shows, and even while it is
// disconnected: exactly {"display_window"}.
const QSet<QString>& crossThreadEventTypes();

// Unrecognised event types already logged in this run, shared by every chat view model.
QSet<QString>& loggedUnknownEventTypes();
// Records `type`; true only the first time, when the caller should log it.
bool noteUnknownEventType(const QString& type);

// The URL when it may be shown inline: data: URLs, and http/https on localhost or
// 127.0.0.1 (host compared in lower case). Returned unchanged; anything else gives nothing.
std::optional<QUrl> safeInlineImageURL(const QString& text);

// Trimmed of white space and line breaks: a first ASCII letter or digit, then at most 127 ASCII
// letters, digits, ".", "_", "-" or ":".
bool isValidResourceID(const QString& text);

// The conversation a "display_window" payload belongs to: its trimmed "thread_id", else the
// trimmed current thread; nothing when that fails the resource id check.
std::optional<QString> displayRequestThreadID(const QJsonObject& payload, const QString& currentThreadID);
