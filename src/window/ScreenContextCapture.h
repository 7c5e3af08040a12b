#pragma once

#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <functional>

// Screen context: one picture of the screen under the pointer, sent with "What's on my screen?"
// to the conversation open in the main window's chat.

// screenshotServiceMissing: a desktop that offers apps no screenshots (told as a failed capture).
enum class ScreenContextCaptureError { permissionNeeded, captureFailed, writeFailed, screenshotServiceMissing };

// The whole capture; answers how it ended ("disabled", "already_running", "no_chat", "busy",
// "permission_needed", "capture_failed", "capture_empty", "sent" or "send_failed").
QCoro::Task<QString> captureScreenContextAndSend(CancelToken token);

// The hot key's action: runs one capture in the background unless one is under way.
void startScreenContextCapture();

// The advanced settings' buttons. X11 grants screen capture to every client, so there is no
// access to ask for and no privacy pane to open: the request only records that it was made.
void openScreenRecordingSettings();
void requestScreenCaptureAccessFromPreferences();

// Writes `path` (a new file, 0600) as PNG of `image`; throws writeFailed.
void writeScreenContextPNG(const QImage& image, const QString& path);

// The capture's picture is usable from 512 bytes on.
bool isUsableScreenContextFile(const QString& path);

// Where failures are told; tests replace the desktop banner (or alert) with their own record.
using ScreenContextBannerSink = std::function<void(const QString& title, const QString& body)>;
void setScreenContextBannerSink(ScreenContextBannerSink sink);
void postScreenContextBanner(const QString& title, const QString& body);

// The capture's user texts.
namespace ScreenContextTexts {
// The grab gave no usable picture: the desktop refused it.
QString screenRecordingBody();
// No screen could be grabbed.
QString captureFailedBody();
// The picture could not be written to the private temporary folder.
QString writeFailedBody();
// The desktop asks before each capture; this one was not allowed.
QString declinedCaptureBody();
// The desktop has no screenshot service for apps.
QString noScreenshotServiceBody();
} // namespace ScreenContextTexts
