#pragma once

#include <QString>
#include <QUrl>

// Every link Kavo hands to the desktop (the browser, the mail program, a file's application)
// goes through here, so that a desktop which cannot open it never leaves a click without an
// answer.
namespace DesktopLinks {

// Opens `url` with the desktop. When the desktop cannot, says so in a message over the active
// window that shows the address, so it can be copied. Answers false when it knew at once; where
// the desktop's opener answers later (xdg-open on X11 and Wayland), the message follows its
// answer.
bool open(const QUrl& url);

// How many of the desktop's openers are still running (tests).
int runningOpeners();

QString failureTitle();
QString failureText(const QUrl& url);

} // namespace DesktopLinks
