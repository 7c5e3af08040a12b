#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// Small routines of the chat screen.
namespace ChatViewSupport {

// True when `focus` is the composer's text view or a widget inside it.
bool composerHoldsFocus(const QWidget* focus);

// True when the active window's focus widget is the composer's text view or inside it.
// GUI thread only.
bool composerHasKeyFocus();

// True when the application's focus widget lies outside `chat` and in no composer: the user
// moved the keys elsewhere, and what the chat does at a reply's end leaves them there.
// GUI thread only.
bool keysHeldOutside(const QWidget* chat);

// The text shown when saving a conversation to the vault failed: the backend's non-blank
// "error" string after "Could not save note to Vault: ", else `fallback`.
QString vaultCaptureFailureMessage(const QByteArray& body, const QString& fallback);

} // namespace ChatViewSupport
