#include "platform/PortalScreenshot.h"

#include "platform/DesktopPortal.h"
#include "platform/PortalRequest.h"

#include <QDBusMessage>
#include <QFile>
#include <QUrl>

namespace PortalScreenshot {

QCoro::Task<std::optional<QImage>> take(CancelToken token, QDBusConnection bus)
{
    if (!bus.isConnected())
        co_return std::nullopt;
    PortalRequest request(bus);
    QDBusMessage call = QDBusMessage::createMethodCall(DesktopPortal::service, DesktopPortal::path,
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    const QVariantMap options{{QStringLiteral("handle_token"), request.handleToken()},
                              {QStringLiteral("interactive"), false},
                              {QStringLiteral("modal"), false}};
    call << QString() << options;
    QCoro::Task<bool> asked = request.run(token, call);
    const bool granted = co_await token.task(std::move(asked));
    if (!granted)
        co_return std::nullopt;
    const QUrl uri(request.results().value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        co_return std::nullopt;
    const QString file = uri.toLocalFile();
    QImage image(file);
    QFile::remove(file);
    if (image.isNull())
        co_return std::nullopt;
    co_return image;
}

} // namespace PortalScreenshot
