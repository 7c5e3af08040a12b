#include "chat/engine/PlaywrightStatus.h"

PlaywrightStatus PlaywrightStatus::fromJson(const QJsonObject& object)
{
    PlaywrightStatus status;
    const QJsonValue available = object.value(QStringLiteral("available"));
    status.available = available.isBool() && available.toBool();
    const QJsonValue browsers = object.value(QStringLiteral("browsers_ready"));
    status.browsersReady = browsers.isBool() ? browsers.toBool() : status.available;
    const QJsonValue config = object.value(QStringLiteral("web_act_config_enabled"));
    status.webActConfigEnabled = config.isBool() ? config.toBool() : true;
    return status;
}
