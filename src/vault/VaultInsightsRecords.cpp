#include "vault/VaultInsightsRecords.h"

#include <QCoreApplication>

namespace VaultInsightsModes {

QString rawValue(VaultInsightsMode mode)
{
    switch (mode) {
    case VaultInsightsMode::gaps: return QStringLiteral("gaps");
    case VaultInsightsMode::topics: return QStringLiteral("topics");
    case VaultInsightsMode::trends: return QStringLiteral("trends");
    case VaultInsightsMode::concepts: return QStringLiteral("concepts");
    case VaultInsightsMode::topicMix: return QStringLiteral("topic_mix");
    }
    return QString();
}

std::optional<VaultInsightsMode> fromRawValue(const QString& raw)
{
    for (VaultInsightsMode mode : allCases()) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

QList<VaultInsightsMode> allCases()
{
    return {VaultInsightsMode::gaps, VaultInsightsMode::topics, VaultInsightsMode::trends, VaultInsightsMode::concepts,
            VaultInsightsMode::topicMix};
}

QString title(VaultInsightsMode mode)
{
    switch (mode) {
    case VaultInsightsMode::gaps:
        return QCoreApplication::translate("VaultInsights", "Not linked yet", "Vault insights: orphan/low-degree notes");
    case VaultInsightsMode::topics:
        return QCoreApplication::translate("VaultInsights", "Most connected", "Vault insights: highly connected notes");
    case VaultInsightsMode::trends:
        return QCoreApplication::translate("VaultInsights", "Recent activity", "Vault insights: weekly note activity");
    case VaultInsightsMode::concepts:
        return QCoreApplication::translate("VaultInsights", "Themes", "Vault insights: embedding theme clusters");
    case VaultInsightsMode::topicMix:
        return QCoreApplication::translate("VaultInsights", "Topics", "Vault embedding topic mix");
    }
    return QString();
}

} // namespace VaultInsightsModes

size_t qHash(VaultInsightsMode mode, size_t seed) noexcept
{
    return qHash(VaultInsightsModes::rawValue(mode), seed);
}

QString VaultActivityTotals::sentence() const
{
    if (delta > 0) {
        return QCoreApplication::translate("VaultInsights", "%1 updated this week — %2 more than last week",
                                           "Vault activity totals, increasing")
            .arg(thisWeek)
            .arg(delta);
    }
    if (delta == 0) {
        return QCoreApplication::translate("VaultInsights", "%1 updated this week — same as last week",
                                           "Vault activity totals, steady")
            .arg(thisWeek);
    }
    // The magnitude, computed unsigned so the most negative value cannot overflow.
    const quint64 fewer = quint64(0) - quint64(delta);
    return QCoreApplication::translate("VaultInsights", "%1 updated this week — %2 fewer than last week",
                                       "Vault activity totals, decreasing")
        .arg(thisWeek)
        .arg(fewer);
}
