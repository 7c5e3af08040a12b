#include "app/TrustSeverity.h"

#include <QCoreApplication>
#include <QSet>

namespace TrustSeverities {

QString rawValue(TrustSeverity severity)
{
    switch (severity) {
    case TrustSeverity::ok: return QStringLiteral("ok");
    case TrustSeverity::info: return QStringLiteral("info");
    case TrustSeverity::warn: return QStringLiteral("warn");
    case TrustSeverity::block: return QStringLiteral("block");
    }
    return {};
}

std::optional<TrustSeverity> fromRawValue(const QString& raw)
{
    for (TrustSeverity severity : allCases()) {
        if (rawValue(severity) == raw)
            return severity;
    }
    return std::nullopt;
}

QString label(TrustSeverity severity)
{
    switch (severity) {
    case TrustSeverity::ok:
        //: Severity: healthy / success
        return QCoreApplication::translate("TrustSeverity", "OK");
    case TrustSeverity::info:
        //: Severity: informational
        return QCoreApplication::translate("TrustSeverity", "Info");
    case TrustSeverity::warn:
        //: Severity: degraded / needs attention
        return QCoreApplication::translate("TrustSeverity", "Warning");
    case TrustSeverity::block:
        //: Severity: blocked / failing / requires action
        return QCoreApplication::translate("TrustSeverity", "Attention");
    }
    return {};
}

TrustSeverity fromStatus(const QString& status)
{
    static const QSet<QString> blocking{QStringLiteral("error"), QStringLiteral("failed"), QStringLiteral("crashed")};
    static const QSet<QString> warning{
        QStringLiteral("warn"), QStringLiteral("degraded"), QStringLiteral("slow"), QStringLiteral("quarantined"),
        QStringLiteral("coordinator_board_open"), QStringLiteral("coordinator_finalize_failed"),
        QStringLiteral("observation_subscribe_failed"), QStringLiteral("guard_exhausted"), QStringLiteral("stale_plan")};
    const QString word = status.toLower();
    if (blocking.contains(word))
        return TrustSeverity::block;
    if (warning.contains(word))
        return TrustSeverity::warn;
    if (word == QLatin1String("completed"))
        return TrustSeverity::ok;
    return TrustSeverity::info;
}

} // namespace TrustSeverities
