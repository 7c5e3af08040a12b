#pragma once

#include <QUrl>

// The application's own URL handler for the "kavo" and "kavo-app" schemes.
// Returns true when the URL was taken.
bool handleKavoURL(const QUrl& url);
