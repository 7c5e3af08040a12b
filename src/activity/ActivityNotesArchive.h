#pragma once

#include "activity/ProactiveInboxItem.h"
#include "platform/OwnedTask.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class ActivityViewModel;

// The archived notes and the recently deleted ones of the activity model, each with its loading
// state and error. A capture operation of the model that changes a capture changes these lists
// too, and makes a load already on its way drop its reply (the generation numbers). Changes are
// announced through the model's archivedInboxChanged and deletedVaultChanged.
class ActivityNotesArchive
{
public:
    explicit ActivityNotesArchive(ActivityViewModel& model);

    QCoro::Task<> loadArchivedInbox(CancelToken token, QUrl baseURL, QString authToken);
    QCoro::Task<> loadDeletedVaultItems(CancelToken token, QUrl baseURL, QString authToken);
    // The fetched archived notes, behind the ones kept here that the fetch did not list.
    QList<ProactiveInboxItem> mergeArchivedInbox(const QList<ProactiveInboxItem>& fetched) const;
    // The fetched deleted notes, behind the optimistically deleted ones the fetch did not list yet.
    QList<ProactiveInboxItem> mergeDeletedVaultItems(const QList<ProactiveInboxItem>& fetched);

    const QList<ProactiveInboxItem>& archivedInboxItems() const { return m_archivedInboxItems; }
    bool archivedInboxLoading() const { return m_archivedInboxLoading; }
    const std::optional<QString>& archivedInboxError() const { return m_archivedInboxError; }
    quint64 archivedInboxFetchGeneration() const { return m_archivedInboxFetchGeneration; }
    const QList<ProactiveInboxItem>& deletedVaultItems() const { return m_deletedVaultItems; }
    bool deletedVaultLoading() const { return m_deletedVaultLoading; }
    const std::optional<QString>& deletedVaultError() const { return m_deletedVaultError; }
    quint64 deletedVaultFetchGeneration() const { return m_deletedVaultFetchGeneration; }
    const QSet<QString>& pendingOptimisticDeletedCaptureIDs() const { return m_pendingOptimisticDeletedCaptureIDs; }

    // For the model's capture operations.
    void setArchivedInboxItems(QList<ProactiveInboxItem> items);
    void setDeletedVaultItems(QList<ProactiveInboxItem> items);
    // A load on its way drops its reply.
    void supersedeArchivedLoad() { ++m_archivedInboxFetchGeneration; }
    void supersedeDeletedLoad() { ++m_deletedVaultFetchGeneration; }
    // A capture deleted here before the backend lists it as deleted, and its end.
    void addOptimisticDeletion(const QString& captureID) { m_pendingOptimisticDeletedCaptureIDs.insert(captureID); }
    void removeOptimisticDeletion(const QString& captureID) { m_pendingOptimisticDeletedCaptureIDs.remove(captureID); }
    // Empties both lists and their states (the model's stop), announcing what changed.
    void reset();

private:
    ActivityViewModel& m_model;
    QList<ProactiveInboxItem> m_archivedInboxItems;
    bool m_archivedInboxLoading = false;
    std::optional<QString> m_archivedInboxError;
    quint64 m_archivedInboxFetchGeneration = 0;
    QList<ProactiveInboxItem> m_deletedVaultItems;
    bool m_deletedVaultLoading = false;
    std::optional<QString> m_deletedVaultError;
    quint64 m_deletedVaultFetchGeneration = 0;
    QSet<QString> m_pendingOptimisticDeletedCaptureIDs;
    // Numbers of the latest started archived and deleted loads: a dropped reply of the latest
    // load still ends its loading state.
    quint64 m_archivedLoadSerial = 0;
    quint64 m_deletedLoadSerial = 0;
};
