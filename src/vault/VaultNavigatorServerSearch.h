#pragma once

#include "platform/OwnedTask.h"
#include "vault/VaultRemoteSearchRecords.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The vault navigator's server search: what the newest search found, whether one is running,
// and the debounced search waiting to start. The column starts searches and shows this.
class VaultNavigatorServerSearch
{
public:
    const QList<VaultRemoteSearchHitCell>& hits() const { return m_hits; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    bool scanTruncated() const { return m_scanTruncated; }
    qint64 totalIndexed() const { return m_totalIndexed; }
    bool searchedAll() const { return m_searchedAll; }
    QList<VaultRemoteSearchNoteGroup> groups() const;

    // The search waiting out the typing pause, then running.
    OwnedTask& pending() { return m_pending; }
    // Forgets the results and supersedes any search still running.
    void reset();
    // A search was asked for: it counts as running from now.
    void begin();
    // A request goes out; only the newest one's reply is taken.
    quint64 nextGeneration() { return ++m_generation; }
    bool isNewest(quint64 generation) const { return generation == m_generation; }
    // A search that ended without a reply to take.
    void fail(const QString& message);
    // A reply that could not be read: the old results go too.
    void failReply(const QString& message);
    void settle() { m_loading = false; }
    // The reply's hits and scope ("results", "scan_truncated", "total_indexed", "searched_all").
    void apply(const QJsonObject& reply);

private:
    QList<VaultRemoteSearchHitCell> m_hits;
    bool m_loading = false;
    bool m_scanTruncated = false;
    qint64 m_totalIndexed = 0;
    bool m_searchedAll = false;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    OwnedTask m_pending;
};
