#include "app/LocalEngineAddress.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

#include <algorithm>

namespace LocalEngineAddress {
namespace {

constexpr int kUsualPort = 8452;

QString urlOfPort(int port)
{
    return QStringLiteral("http://127.0.0.1:%1/v1").arg(port);
}

bool isPort(double value)
{
    return value >= 1 && value <= 65535 && value == double(int(value));
}

} // namespace

QString preferredURL()
{
    return urlOfPort(kUsualPort);
}

QString inUse(const QJsonObject& preferences)
{
    // Only a loopback address of the engine's own shape is taken from the reply.
    const QJsonValue value = preferences.value(QLatin1String("local_engine_base_url"));
    const QString text = value.toString();
    const int port = portOf(text);
    if (value.isString() && port > 0 && text == urlOfPort(port))
        return text;
    return preferredURL();
}

QString remembered(const QString& kavoFolder)
{
    QFile file(kavoFolder + QStringLiteral("/local_engine.json"));
    if (!file.open(QIODevice::ReadOnly))
        return preferredURL();
    const QJsonValue port = QJsonDocument::fromJson(file.read(4096)).object().value(QLatin1String("port"));
    if (!port.isDouble() || !isPort(port.toDouble()))
        return preferredURL();
    return urlOfPort(port.toInt());
}

int portOf(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("http") || parsed.host() != QLatin1String("127.0.0.1"))
        return 0;
    return std::max(parsed.port(), 0);
}

} // namespace LocalEngineAddress
