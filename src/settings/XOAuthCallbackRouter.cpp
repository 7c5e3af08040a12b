#include "settings/XOAuthCallbackRouter.h"

#include <QCoreApplication>
#include <QUrlQuery>

XOAuthCallbackRouter& XOAuthCallbackRouter::shared()
{
    static auto* instance = new XOAuthCallbackRouter(QCoreApplication::instance());
    return *instance;
}

void XOAuthCallbackRouter::expect(const QString& state)
{
    m_expectedState = state;
}

bool XOAuthCallbackRouter::handleURL(const QUrl& url)
{
    const QString path = url.path().toLower();
    if (url.scheme().compare("kavo", Qt::CaseInsensitive) != 0 || url.host().compare("x-oauth", Qt::CaseInsensitive) != 0
        || !(path == "/callback" || path.isEmpty()))
        return false;

    const QUrlQuery query(url);
    const QString state = query.queryItemValue("state", QUrl::FullyDecoded);
    if (m_expectedState.isEmpty() || state != m_expectedState)
        return true; // not ours to complete: dropped
    m_expectedState.clear();
    const QString error = query.queryItemValue("error", QUrl::FullyDecoded);
    if (!error.isEmpty()) {
        const QString description = query.queryItemValue("error_description", QUrl::FullyDecoded);
        emit failed(description.isEmpty() ? error : error + ": " + description);
    } else {
        emit completed(query.queryItemValue("code", QUrl::FullyDecoded));
    }
    return true;
}
