#include "platform/Log.h"

namespace Log {

bool privateValuesVisible()
{
    return qEnvironmentVariable("KAVO_LOG_PRIVATE") == QLatin1String("1");
}

QString privateValue(const QString& value)
{
    return privateValuesVisible() ? value : QStringLiteral("<private>");
}

QString privateValue(const QVariant& value)
{
    return privateValue(value.toString());
}

} // namespace Log
