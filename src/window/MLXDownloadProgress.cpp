#include "window/MLXDownloadProgress.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

double mlxClampedFraction(double value)
{
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

std::optional<double> mlxDownloadProgress(const QJsonObject& payload)
{
    const QJsonValue direct = payload.value(QStringLiteral("download_progress"));
    if (direct.isDouble())
        return mlxClampedFraction(direct.toDouble());
    const QJsonValue download = payload.value(QStringLiteral("download"));
    if (download.isObject() && download.toObject().contains(QStringLiteral("progress"))) {
        const QJsonValue progress = download.toObject().value(QStringLiteral("progress"));
        if (progress.isDouble())
            return mlxClampedFraction(progress.toDouble());
        return std::nullopt;
    }
    return std::nullopt;
}
