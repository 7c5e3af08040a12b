#pragma once

#include "platform/OwnedTask.h"

#include <QDBusConnection>
#include <QImage>

#include <functional>
#include <optional>

class QObject;

// A still picture of the screen through the desktop portal's Screenshot interface, the way to
// the screen on Wayland (the desktop may ask the user first).
namespace PortalScreenshot {

// How a request ended: the picture, the user's no to the desktop's question, a desktop whose
// portal offers no Screenshot interface (or no portal at all), or another failure.
enum class Outcome { taken, declined, unavailable, failed };
struct Shot
{
    std::optional<QImage> image;
    Outcome outcome = Outcome::failed;
};

// The picture and how the request ended. The file the portal saved for it is removed once read.
QCoro::Task<Shot> shoot(CancelToken token, QDBusConnection bus = QDBusConnection::sessionBus());
// Answers on `context`'s thread, without waiting, whether the desktop's portal offers screenshots
// (false when there is no portal or it lacks the interface); nothing once `context` is gone.
void askOffered(QObject* context, std::function<void(bool offered)> answer,
                QDBusConnection bus = QDBusConnection::sessionBus());
// The picture alone; nothing when the portal is missing, refused or failed.
QCoro::Task<std::optional<QImage>> take(CancelToken token, QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace PortalScreenshot
