#pragma once

#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeTopicPublished.h"

// The knowledge library's folder management and maintenance: the folder dialogs' fields,
// creating, renaming and removing folders, exports, cleanups and summary upgrades. Its published
// fields announce their changes through the library's folderManagementChanged and
// maintenanceChanged.
class KnowledgeLibraryMaintenance
{
public:
    explicit KnowledgeLibraryMaintenance(KnowledgeLibraryViewModel& library);
    ~KnowledgeLibraryMaintenance();

    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<QString>, corpusSlugPendingRemoval, setCorpusSlugPendingRemoval,
                             folderManagementChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<QString>, folderSlugPendingRename, setFolderSlugPendingRename,
                             folderManagementChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, renameFolderDraft, setRenameFolderDraft, folderManagementChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, summaryUpgradeBackendRev, setSummaryUpgradeBackendRev, maintenanceChanged);

public:
    QCoro::Task<> createFolderFromAlert(CancelToken token);
    QCoro::Task<> renameFolder(CancelToken token);
    bool selectedFolderDigestIsPartial() const;
    bool isBackendSummaryRevOutdated() const;
    std::optional<QUrl> liveDocumentFileURL() const;
    std::optional<QUrl> exportableFileURL() const;
    bool hasLiveDocumentFile() const;
    bool hasExportableFile() const;
    // Copies `source` to `destination` through a temporary file; refuses the source itself.
    static bool saveExportedCopy(const QString& source, const QString& destination);
    QCoro::Task<> saveCopyOfSelectedDocument(CancelToken token, KnowledgeExportLocationPicker picker = {});
    QCoro::Task<std::optional<QByteArray>> runSourceCleanup(CancelToken token, QString slug, QString sourceID);
    QCoro::Task<> runAutomaticCleanup(CancelToken token);
    QCoro::Task<> upgradeSummaries(CancelToken token);
    QCoro::Task<> rebuildConnections(CancelToken token);
    QCoro::Task<> setStoreOriginals(CancelToken token);
    QCoro::Task<> exportLibraryArchive(CancelToken token, KnowledgeExportLocationPicker picker = {});
    void showCompiledNotesInFinder(const QString& slug);

    QCoro::Task<> moveFolderDocumentsToUnfiled(CancelToken token, QString slug);
    QCoro::Task<> removeFolder(CancelToken token, QString slug);
    QCoro::Task<> selectAndSettleFolder(CancelToken token, QString slug);
    // Folder questions answered: the pending fields are set again before the operation reads them.
    void requestCreateFolder();
    void requestRenameFolder(const QString& slug, const QString& label);
    void requestRemoveFolder(const QString& slug, bool keepDocuments);
    // Records the folder's summary-upgrade progress; false when it is the one already recorded.
    bool noteSummaryUpgradeProgress(const QString& slug, const QString& pollToken)
    {
        if (m_summaryUpgradePollTokens.value(slug) == pollToken && m_summaryUpgradePollTokens.contains(slug))
            return false;
        m_summaryUpgradePollTokens.insert(slug, pollToken);
        return true;
    }
    void forgetSummaryUpgradeProgress(const QString& slug) { m_summaryUpgradePollTokens.remove(slug); }

private:
    KnowledgeSlugTexts m_summaryUpgradePollTokens;


    KnowledgeLibraryViewModel& m_library;
};
