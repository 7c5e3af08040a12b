#pragma once

#include <QString>

// In-process notifications behind the system entry points (the desktop file's actions and the
// command-line forms that reach the running instance).
namespace KavoIntentNotification {
// User info "prompt" (trimmed, never empty) or none.
inline const QString openQuickPanelWithPrompt = QStringLiteral("kavo.openQuickPanelWithPrompt");
// User info "body": the note's first 4000 characters, possibly empty.
inline const QString quickCaptureFromIntent = QStringLiteral("kavo.quickCaptureFromIntent");
// No user info: the main window shows its activity pane.
inline const QString openActivityPane = QStringLiteral("kavo.openActivityPane");
// User info "slug", optional: the memory atlas's pending selection.
inline const QString openMemoryAtlas = QStringLiteral("kavo.openMemoryAtlas");
} // namespace KavoIntentNotification
