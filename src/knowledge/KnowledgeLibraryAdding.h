#pragma once

#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeTopicPublished.h"

#include <QHash>
#include <QString>

// The knowledge library's Add Documents sheet and the adds it starts: picked paths and web
// addresses, the add route, the digest submission and the consent for files outside the
// workspace. Its published fields announce their changes through the library's addSheetChanged.
class KnowledgeLibraryAdding
{
public:
    explicit KnowledgeLibraryAdding(KnowledgeLibraryViewModel& library);
    ~KnowledgeLibraryAdding();

    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, showAddSheet, setShowAddSheet, addSheetChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<KnowledgeOutsideWorkspaceOffer>, outsideWorkspaceOffer,
                             setOutsideWorkspaceOffer, addSheetChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, outsideWorkspaceConfirmBusy, setOutsideWorkspaceConfirmBusy, addSheetChanged,
                                   false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, addSourcePath, setAddSourcePath, addSheetChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QStringList, addSourcePaths, setAddSourcePaths, addSheetChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, addSourceURL, setAddSourceURL, addSheetChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, addLabel, setAddLabel, addSheetChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, addTargetKey, setAddTargetKey, addSheetChanged, QStringLiteral("unfiled"));
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, addGapHintQuery, setAddGapHintQuery, addSheetChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, addGapHintCorpus, setAddGapHintCorpus, addSheetChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, addGapResolveId, setAddGapResolveId, addSheetChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, addIngestProfile, setAddIngestProfile, addSheetChanged,
                                   QStringLiteral("auto"));
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, highlightFirstAddProgress, setHighlightFirstAddProgress, addSheetChanged,
                                   false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, addUseURL, setAddUseURL, addSheetChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, isSubmittingDigest, setIsSubmittingDigest, addSheetChanged, false);
    // Why the last add from the sheet did not start, shown in the sheet, which stays open.
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, addSheetFailure, setAddSheetFailure, addSheetChanged);
    // A new folder's path refused as outside the folders Kavo may read, asked about in the sheet:
    // its folder slug is the new-folder key, its label the new folder's name.
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<KnowledgeOutsideWorkspaceOffer>, addSheetOutsideOffer,
                                   setAddSheetOutsideOffer, addSheetChanged);

public:
    // Opens it afresh (an open one closes first) filing into `targetSlug`, else the selected
    // folder, else "unfiled"; ingest profile "auto", web-address mode off.
    void presentAddSheet(const std::optional<QString>& targetSlug);
    // The same sheet in web-address mode, filing into a new folder.
    void presentAddFromWebSheet();
    // Picks files and folders for the sheet; tests and the window may replace the picker.
    using AddSheetPicker = std::function<QList<QUrl>()>;
    void setAddSheetPicker(AddSheetPicker picker) { m_addSheetPicker = std::move(picker); }
    void chooseFilesForAddSheet();
    void addDroppedURLs(const QList<QUrl>& urls, const std::optional<QString>& targetSlug);
    void clearAddGapHint();
    std::optional<QString> ingestProfileHint() const;
    bool canSubmitAddSheet() const;
    QCoro::Task<> submitAddSheet(CancelToken token);
    QCoro::Task<> confirmOutsideWorkspaceOffer(CancelToken token);
    // The sheet's own offer: adds the refused path as a new folder, allowed this one time.
    QCoro::Task<> confirmAddSheetOutsideOffer(CancelToken token);
    // Clears the sheet's failure and offer, once the form changed or the sheet opens afresh.
    void clearAddSheetNotice();
    void applyPickedPaths(const QList<QUrl>& urls, bool keepLabel);
    void retainScopedURLs(const QList<QUrl>& urls);
    void releaseScopedURLs();
    const QList<QUrl>& addSourceScopedURLs() const { return m_addSourceScopedURLs; }
    QString effectiveIngestProfile() const;
    QStringList pathsForAdd() const;
    // `allowOutside`: the user allowed the digested path outside the folders Kavo may read.
    QCoro::Task<> executeAddRoute(CancelToken token, KnowledgeAddPlanner::Route route, bool allowOutside = false);
    // True when the backend accepted the digest; else the failure is in `failureText`, or empty
    // when the refusal became the sheet's outside-folder offer.
    QCoro::Task<bool> submitDigest(CancelToken token, QString path, QString label, bool allowOutside = false,
                                   QString* failureText = nullptr);
    // Whether a confirming add should be tried again (an add is still running there).
    QCoro::Task<bool> runAdminOperation(CancelToken token, QString slug, QStringList paths, QString label,
                                        bool confirming, bool* accepted = nullptr, QString* failureText = nullptr);
    QCoro::Task<> addDroppedFilesToFolder(CancelToken token, QString slug, QStringList paths);
    void resetAddSheetAfterStart(const QString& slug, bool highlight);
    void finishAddSubmission();
    static bool knowledgePathIsGitRepo(const QString& path);
    void setConfirmRetryPause(std::chrono::milliseconds pause) { m_confirmRetryPause = pause; }

    QList<QUrl> m_addSourceScopedURLs;
    AddSheetPicker m_addSheetPicker;
    std::chrono::milliseconds m_confirmRetryPause{1000};
    // The status line each folder's add put up, which gives way when that add ends.
    QHash<QString, QString> m_addingStatusBySlug;

    KnowledgeLibraryViewModel& m_library;
};
