#include "vault/VaultNavigatorServerSearch.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

QList<VaultRemoteSearchNoteGroup> VaultNavigatorServerSearch::groups() const
{
    return groupVaultRemoteSearchHits(m_hits);
}

void VaultNavigatorServerSearch::reset()
{
    m_pending.cancel();
    ++m_generation;
    m_hits.clear();
    m_loading = false;
    m_scanTruncated = false;
    m_totalIndexed = 0;
    m_searchedAll = false;
    m_error.reset();
}

void VaultNavigatorServerSearch::begin()
{
    m_loading = true;
    m_error.reset();
}

void VaultNavigatorServerSearch::fail(const QString& message)
{
    m_loading = false;
    m_error = message;
}

void VaultNavigatorServerSearch::failReply(const QString& message)
{
    m_loading = false;
    m_hits.clear();
    m_scanTruncated = false;
    m_error = message;
}

void VaultNavigatorServerSearch::apply(const QJsonObject& reply)
{
    m_loading = false;
    m_hits = parseVaultRemoteSearchHits(reply.value(QStringLiteral("results")).toArray());
    m_scanTruncated = reply.value(QStringLiteral("scan_truncated")).toBool(false);
    const double total = reply.value(QStringLiteral("total_indexed")).toDouble(0);
    m_totalIndexed = std::isfinite(total) && std::abs(total) < 9.0e18 ? qint64(std::trunc(total)) : 0;
    m_searchedAll = reply.value(QStringLiteral("searched_all")).toBool(false);
    m_error.reset();
}
