#include "bridge/CalendarService.h"

#include "platform/PimStore.h"

#include <QMutexLocker>

QString BridgeAuthState::token() const
{
    QMutexLocker locker(&m_lock);
    return m_token;
}

void BridgeAuthState::setToken(const QString& token)
{
    QMutexLocker locker(&m_lock);
    m_token = token;
}

bool BridgeAuthState::accepts(const QString& headerToken) const
{
    const QByteArray expected = token().trimmed().toUtf8();
    const QByteArray given = headerToken.trimmed().toUtf8();
    if (expected.isEmpty() || given.isEmpty() || expected.size() != given.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
    return difference == 0;
}

CalendarService::CalendarService()
{
    BackendBridge::registerBridge(this);
}

CalendarService& CalendarService::shared()
{
    // Lives for the whole process: the backend supervisor reads it until the very end of quitting.
    static CalendarService* instance = new CalendarService;
    return *instance;
}

std::optional<QString> CalendarService::baseURL() const
{
    QMutexLocker locker(&m_baseURLLock);
    return m_baseURL;
}

void CalendarService::setBaseURL(const std::optional<QString>& url)
{
    QMutexLocker locker(&m_baseURLLock);
    m_baseURL = url;
}

QCoro::Task<QString> CalendarService::requestCalendarAccessInteractively()
{
    switch (PimStore::requestCalendarAccess()) {
    case PimAuthorizationStatus::FullAccess:
        co_return tr("Calendar access is on.");
    case PimAuthorizationStatus::Denied:
        co_return tr("Calendar access is off. Turn it on in Settings.");
    case PimAuthorizationStatus::NotDetermined:
        break;
    }
    co_return tr("Calendar access has not been decided yet.");
}
