#include "activity/SubagentTracker.h"

SubagentTracker::SubagentTracker(QObject* parent)
    : QObject(parent)
{
}

QString SubagentTracker::displayName(const QString& profileID, const QString& displayText)
{
    const QString trimmed = displayText.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    const QString lowered = profileID.toLower();
    if (lowered == QLatin1String("council_researcher"))
        return QStringLiteral("Athena (Researcher)");
    if (lowered == QLatin1String("council_verifier"))
        return QStringLiteral("Themis (Verifier)");
    if (lowered == QLatin1String("council_contrarian"))
        return QStringLiteral("Prometheus (Contrarian)");
    if (lowered == QLatin1String("mesh-inbound"))
        return QStringLiteral("Mesh inbound");
    if (profileID.startsWith(QLatin1String("job:")))
        return QStringLiteral("Job");
    if (profileID.startsWith(QLatin1String("mesh:")))
        return QStringLiteral("Mesh peer");
    return profileID;
}
