#include "platform/PortalScreenshot.h"

#include "platform/DesktopPortal.h"
#include "platform/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QFile>
#include <QStringList>
#include <QUrl>

namespace PortalScreenshot {

namespace {

// The call's errors that mean the desktop has no such portal rather than a failed request.
bool namesMissingPortal(const QString& error)
{
    static const QStringList missing{QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                     QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                     QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                     QStringLiteral("org.freedesktop.DBus.Error.UnknownObject")};
    return missing.contains(error);
}

} // namespace

QCoro::Task<Shot> shoot(CancelToken token, QDBusConnection bus)
{
    if (!bus.isConnected())
        co_return Shot{std::nullopt, Outcome::unavailable};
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
    if (!granted) {
        if (namesMissingPortal(request.callError()))
            co_return Shot{std::nullopt, Outcome::unavailable};
        co_return Shot{std::nullopt, request.response() == 1 ? Outcome::declined : Outcome::failed};
    }
    const QUrl uri(request.results().value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        co_return Shot{};
    const QString file = uri.toLocalFile();
    QImage image(file);
    QFile::remove(file);
    if (image.isNull())
        co_return Shot{};
    co_return Shot{std::move(image), Outcome::taken};
}

void askOffered(QObject* context, std::function<void(bool offered)> answer, QDBusConnection bus)
{
    if (!bus.isConnected()) {
        QMetaObject::invokeMethod(context, [answer] { answer(false); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(DesktopPortal::service, DesktopPortal::path,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.portal.Screenshot") << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, answer] {
        watcher->deleteLater();
        answer(!watcher->isError());
    });
}

QCoro::Task<std::optional<QImage>> take(CancelToken token, QDBusConnection bus)
{
    QCoro::Task<Shot> shooting = shoot(token, bus);
    Shot shot = co_await token.task(std::move(shooting));
    co_return std::move(shot.image);
}

} // namespace PortalScreenshot
