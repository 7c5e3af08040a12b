#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The quick panel's fixed texts and the pure rules that choose among them.
namespace QuickPanelTexts {

inline const QString backendUnavailable = QStringLiteral("Backend unavailable");
inline const QString threadBusy = QStringLiteral("Wait for the current reply to finish before sending again.");
inline const QString failedToSend = QStringLiteral("Failed to send");
inline const QString reconnecting = QStringLiteral("Reconnecting...");
inline const QString thinking = QStringLiteral("Thinking\u2026");
inline const QString sendsWhenDone = QStringLiteral("Your message is kept and goes out when this one is done.");
inline const QString threadErased = QStringLiteral("This conversation was erased. Send again to start a new one.");

// Whether a refused send says the panel's conversation was erased for good.
bool refusedAsErased(const std::optional<QByteArray>& body, int statusCode);

// The status text for a refused send: the reply's own non-blank "message", then the known
// error codes, then the status.
QString sendErrorText(const std::optional<QByteArray>& body, int statusCode);

// How the status line shows `connectionStatus`. Only the panel's own connection texts are
// shortened ("Auth failed (stream)" reads "Auth issue"); backend messages and the failures of
// captures, mesh sends or dictation are shown as written, since shortening would hide them.
QString connectionStatusDisplay(const QString& connectionStatus);

enum class StatusTone { secondary, yellow, orange, red };
StatusTone connectionStatusTone(const QString& connectionStatus);

// Reply text as shown: CR LF as LF, and a line break after a bold label ending in a colon
// that is glued to the next word.
QString cleanQuickReplyText(const QString& text);

// The label of a tool row without a display verb: "search_web" → "Search web…".
QString quickToolVerb(const std::optional<QString>& toolName);

// The "/help" reply (Markdown).
QString commandHelpText();

// The hint under the composer, or nothing.
QString composerHintText(bool hasCaptureNotice, bool hasStatus, int attachmentCount, bool hasText);

} // namespace QuickPanelTexts
