#include "platform/PortalRequest.h"

#include "platform/DesktopPortal.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTimer>

#include <memory>

namespace {

const QString kPortalRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

QString portalRequestPath(const QDBusConnection& bus, const QString& token)
{
    // The portal names a request after the caller's unique name, ":1.42" -> "1_42".
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
}

} // namespace

PortalRequest::PortalRequest(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_handleToken(QStringLiteral("kavo%1").arg(QRandomGenerator::system()->generate()))
{
    subscribe(portalRequestPath(m_bus, m_handleToken));
}

PortalRequest::~PortalRequest()
{
    unsubscribe();
}

void PortalRequest::subscribe(const QString& path)
{
    if (path == m_path)
        return;
    unsubscribe();
    m_path = path;
    m_bus.connect(DesktopPortal::service, m_path, kPortalRequestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::unsubscribe()
{
    if (m_path.isEmpty())
        return;
    m_bus.disconnect(DesktopPortal::service, m_path, kPortalRequestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
    m_path.clear();
}

void PortalRequest::onResponse(uint response, const QVariantMap& results)
{
    if (m_answered)
        return;
    m_answered = true;
    m_response = response;
    m_results = results;
    emit responded();
}

QCoro::Task<bool> PortalRequest::run(CancelToken token, QDBusMessage call, std::chrono::milliseconds timeout)
{
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(m_bus.asyncCall(call));
    if (!watcher->isFinished())
        co_await token.signal(watcher.get(), &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        m_answered = true;
        m_response = kFailed;
        m_callError = reply.error().name();
        co_return false;
    }
    // An older portal may answer on a path of its own choosing.
    subscribe(reply.value().path());
    if (!m_answered) {
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, this, [this] { onResponse(kFailed, {}); });
        deadline.start(timeout);
        co_await token.signal(this, &PortalRequest::responded);
    }
    co_return m_response == 0;
}

namespace DesktopPortal {

bool isWaylandSession()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace DesktopPortal
