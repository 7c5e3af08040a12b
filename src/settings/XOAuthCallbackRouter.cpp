#include "settings/XOAuthCallbackRouter.h"

XOAuthCallbackRouter& XOAuthCallbackRouter::shared()
{
    static XOAuthCallbackRouter instance;
    return instance;
}

bool XOAuthCallbackRouter::handleURL(const QUrl& url) const
{
    return isCallbackURL(url);
}

bool XOAuthCallbackRouter::isCallbackURL(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("kavo"), Qt::CaseInsensitive) != 0)
        return false;
    if (url.host().isEmpty() || url.host().compare(QLatin1String("x-oauth"), Qt::CaseInsensitive) != 0)
        return false;
    const QString path = url.path(QUrl::FullyDecoded);
    return path.isEmpty() || path.compare(QLatin1String("/callback"), Qt::CaseInsensitive) == 0;
}
