#pragma once

#include "app/ImageViewerContent.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <optional>

// What the live view asks of the backend's live page, independent of the web engine that shows
// it: the page's address, its session cookie, where navigation may go, and the scripts and
// messages exchanged with the page.
namespace LiveViewPage {

// "<base>/live_view?thread_id=<id>"; nothing for an empty thread id (nothing is loaded then).
std::optional<QUrl> pageURL(const QUrl& baseURL, const QString& threadID);

// The session cookie "kavo_auth" with the token, for the base URL's own host (and its port, as
// a cookie is sent for every port of its host), path "/", HttpOnly, SameSite Strict, no expiry.
QNetworkCookie authCookie(const QUrl& baseURL, const QString& authToken);

// True only for the base URL's exact origin (scheme, host and port).
bool allowsNavigation(const QUrl& target, const QUrl& baseURL);

// "if (window.switchThread) { window.switchThread(<id as a JSON string>); }"; nothing for an
// empty id.
std::optional<QString> switchThreadScript(const QString& threadID);

// The user script that adds `stylesheet` to every page as one <style> element.
QString styleScript(const QString& stylesheet);
// The bundled motion stylesheet ("LiveViewMotion.css"), empty when it cannot be read.
QString bundledStylesheet();

// The image of a "showImageInWindow" message: {"dataUrl": "data:<type>;base64,<bytes>"}, with
// whitespace in the bytes ignored; nothing for any other body or bytes that do not decode.
std::optional<ImageViewerContent> imageFromMessage(const QJsonObject& body);

} // namespace LiveViewPage
