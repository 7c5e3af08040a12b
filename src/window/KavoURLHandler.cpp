#include "window/KavoURLHandler.h"

#include "platform/NotificationCenter.h"

#include <QTextBoundaryFinder>
#include <QUrlQuery>

namespace {

constexpr int kMaxValueCharacters = 512;

int characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

bool handleKavoURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != "kavo" && scheme != "kavo-app")
        return false;
    if (url.host().compare("mcp", Qt::CaseInsensitive) != 0 || url.path() != "/add")
        return false;

    static const QStringList accepted{"transport", "server_id", "url", "token", "command", "args", "cwd"};
    QVariantMap userInfo;
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (accepted.contains(name) && characterCount(value) <= kMaxValueCharacters)
            userInfo.insert(name, value);
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("KavoOpenMCPAddServer"), userInfo);
    return true;
}
