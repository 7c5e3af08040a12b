#pragma once

#include "platform/OwnedTask.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>

// One call of a desktop-portal method that answers later through a Request object's Response
// signal. The call's options must carry handleToken() under "handle_token", so the Response is
// subscribed before the call is made.
class PortalRequest : public QObject
{
    Q_OBJECT
public:
    explicit PortalRequest(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalRequest() override;

    QString handleToken() const { return m_handleToken; }
    // 0 when the user or the desktop granted the request; 1 cancelled, 2 (and a failed call or
    // no answer in time) failed.
    uint response() const { return m_response; }
    QVariantMap results() const { return m_results; }
    // The D-Bus error of the call itself (no portal, or no such interface); empty when it was made.
    QString callError() const { return m_callError; }

    // Sends `call` and waits for its Response, at most `timeout`; true when it was granted.
    QCoro::Task<bool> run(CancelToken token, QDBusMessage call,
                          std::chrono::milliseconds timeout = std::chrono::minutes(2));

    static constexpr uint kFailed = 2;

signals:
    void responded();

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    void subscribe(const QString& path);
    void unsubscribe();

    QDBusConnection m_bus;
    QString m_handleToken;
    QString m_path;
    bool m_answered = false;
    uint m_response = kFailed;
    QVariantMap m_results;
    QString m_callError;
};

namespace DesktopPortal {

// Whether the application runs on a Wayland display (the portal is then the way to the screen
// and to global shortcuts).
bool isWaylandSession();

} // namespace DesktopPortal
