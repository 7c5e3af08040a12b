#pragma once

#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeTopicPublished.h"

#include <functional>

// The knowledge library's reader: the shown document's text and pages, its tabs, the original,
// find, the styled builds and the source editor. Its published fields announce their changes
// through the library's readerChanged and sourceEditingChanged.
class KnowledgeLibraryReader
{
public:
    explicit KnowledgeLibraryReader(KnowledgeLibraryViewModel& library);
    ~KnowledgeLibraryReader();

    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(KnowledgeReaderTab, readerTab, setReaderTab, readerChanged,
                                   KnowledgeReaderTab::reading);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, showingProposedOriginal, setShowingProposedOriginal, readerChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, hasProposedDocument, setHasProposedDocument, readerChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(qint64, readerCurrentPage, setReaderCurrentPage, readerChanged, 1);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(qint64, readerPageCount, setReaderPageCount, readerChanged, 0);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, readerPageIndexOK, setReaderPageIndexOK, readerChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(quint64, originalLoadGeneration, setOriginalLoadGeneration, readerChanged, 0);

public:
    const QString& readerText() const { return m_readerText; }
    // Each change counts a new version of the text, which find compares instead of hashing it.
    void setReaderText(const QString& value);
    // The reader text's characters (grapheme clusters), counted no further than just past the
    // auto-load cap, once per version of the text.
    qsizetype readerShownCharactersUpToCap() const;

private:
    QString m_readerText;
    quint64 m_readerTextVersion = 1;
    mutable quint64 m_readerShownCharactersVersion = 0;
    mutable qsizetype m_readerShownCharacters = 0;

public:
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, readerTitle, setReaderTitle, readerChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<qint64>, readerNextOffset, setReaderNextOffset, readerChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, isCorpusSynthesisReader, setIsCorpusSynthesisReader, readerChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, readerBodyIsSynthesis, setReaderBodyIsSynthesis, readerChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, isReaderLoading, setIsReaderLoading, readerChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, isReaderPaging, setIsReaderPaging, readerChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<double>, readerPagingProgress, setReaderPagingProgress, readerChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<qint64>, readerDocumentTotalChars, setReaderDocumentTotalChars,
                                   readerChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, readerFindQuery, setReaderFindQuery, readerChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, readerFindVisible, setReaderFindVisible, readerChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeReaderFindMatch>, readerFindMatches, setReaderFindMatches,
                                   readerChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<qsizetype>, readerFindActiveIndex, setReaderFindActiveIndex,
                                   readerChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(qint64, readerScrollRestoreNonce, setReaderScrollRestoreNonce, readerChanged, 0);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<KnowledgeCharacterRange>, readerPendingScrollRange,
                             setReaderPendingScrollRange, readerChanged);
    // Where a search hit lies in the visible text; the reader scrolls there once.
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<KnowledgeCharacterRange>, readerPendingHitRange,
                                   setReaderPendingHitRange, readerChanged);

public:
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, sourceEditing, setSourceEditing, sourceEditingChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<KnowledgeReaderTab>, sourceEditBlockedTab, setSourceEditBlockedTab,
                             sourceEditingChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, repairText, setRepairText, sourceEditingChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, repairOriginalText, setRepairOriginalText, sourceEditingChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, repairFilename, setRepairFilename, sourceEditingChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(std::optional<QString>, repairSourceID, setRepairSourceID, sourceEditingChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, repairIsLoading, setRepairIsLoading, sourceEditingChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, repairIsSaving, setRepairIsSaving, sourceEditingChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, repairAlreadyEdited, setRepairAlreadyEdited, sourceEditingChanged, false);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QString, repairError, setRepairError, sourceEditingChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(bool, mainModelCleanupInProgress, setMainModelCleanupInProgress,
                                   sourceEditingChanged, false);

public:
    quint64 readerLoadRequestID() const { return m_readerLoadRequestID; }
    // A load still under way shows nothing when it ends (its folder went).
    void supersedeReaderLoads() { ++m_readerLoadRequestID; }
    void clearReader();
    void resetReaderFind();
    void restoreReaderPage(const QString& slug, const QString& sourceID, std::optional<qint64> requestedPage);
    void saveReaderPage(const QString& slug, const QString& sourceID) const;
    static QString readerPageKey(const QString& slug, const QString& sourceID);
    // Fills the reader's synthesis tab: the folder overview (when `overview` is set or no
    // document is given), else one page of the document's summary from `offset`.
    QCoro::Task<> refreshReaderForCurrentTab(CancelToken token);
    QCoro::Task<> openSynthesis(CancelToken token, QString slug, std::optional<QString> sourceID, bool overview,
                                qint64 offset);
    // Library data operations
    static constexpr qint64 kReaderChunkLimit = 20000;
    static constexpr qint64 kReaderTotalSlack = 256;
    static constexpr std::chrono::milliseconds kReaderRequestTimeout{180000};
    static QString readerTabTitle(KnowledgeReaderTab tab);
    QCoro::Task<> selectDocument(CancelToken token, QString slug, QString sourceID, qint64 offset, bool studiedNotes,
                                 qint64 page, bool restoreSavedPage);
    QCoro::Task<> loadMoreReaderText(CancelToken token);
    QCoro::Task<> loadOriginalForSelection(CancelToken token);
    void selectReaderTab(KnowledgeReaderTab tab);
    void syncReaderTabWithOriginal(bool hasOriginal);
    QCoro::Task<> beginSourceEditing(CancelToken token);
    QCoro::Task<> saveSourceEdits(CancelToken token);
    void discardSourceEdits();
    void discardEditsAndSwitchTab();
    void endSourceEditing();
    void restoreBlockedTab();
    void editReaderFindQuery(const QString& query);
    void stepReaderFind(bool forward);
    // Marks the first place one of the searched words occurs in the open text as the place the
    // reader scrolls to; nothing when none occurs there.
    void scrollReaderToSearchWords(const QString& query);
    bool readerStudiedNotes() const { return m_readerStudiedNotes; }
    double readerScrollFraction() const { return m_readerScrollFraction; }
    void setReaderScrollFraction(double fraction) { m_readerScrollFraction = fraction; }
    // One chunk of the reader's document text; see the reader's paging rules.
    struct ReaderChunk
    {
        std::optional<qint64> nextOffset;
        bool failed = false;
    };
    QCoro::Task<ReaderChunk> loadReaderChunk(CancelToken token, quint64 requestID, QString slug, QString sourceID,
                                             qint64 offset, std::optional<qint64> page, bool studiedNotes, bool append);
    QCoro::Task<> loadCurrentReaderPage(CancelToken token);
    QCoro::Task<bool> loadSourceTextForEdit(CancelToken token, QString slug, QString sourceID);
    QCoro::Task<std::optional<QByteArray>> saveSourceEdit(CancelToken token, QString slug, QString sourceID, QString text);
    void recomputeReaderFindMatches(const QString& normalizedQuery);
    // A readable staged copy of the selected document inside ~/.kavo; nothing otherwise.
    std::optional<QUrl> stagedDocumentURL() const;
    const QList<DocumentChangeRow>& pendingStagedDocuments() const { return m_pendingStagedDocuments; }
    void setPendingStagedDocuments(const QList<DocumentChangeRow>& rows) { m_pendingStagedDocuments = rows; }
    // The original of `row` fetched by the loader; a PDF's pages widen the reader's page range.
    QCoro::Task<> loadOriginalFromBackend(CancelToken token, KnowledgeSourceRow row);
    // The styled reading text for the current tab, built once per distinct input and cached.
    KnowledgeReadingBuildResult readerBuildResult(const KnowledgeReaderTypography& typography, double pointSize);
    // The same without find highlights, kept up to date as the text grows: a longer text builds
    // only its changed end. The reader shows it and marks the matches in sight itself.
    const KnowledgeReadingBuildResult& readerStyledBuild(const KnowledgeReaderTypography& typography,
                                                         double pointSize);
    // Names the last styled build: an equal stamp is an equal styled text.
    KnowledgeStyledTextStamp readerStyledStamp() const { return m_readerBuildStamp; }
    // The blocks of a neutral build at the body text size (the outline reads them).
    QList<KnowledgeReadingBlock> readerBlocks();
    // The blocks the document outline offers: those of the reading and text tabs, none elsewhere.
    QList<KnowledgeReadingBlock> outlineBlocks();
    // The visible text of the current tab's presentation (source or reading), which find searches.
    QString readerFindPlainText();
    // Finds the query in the visible text of the current tab's presentation; keeps a valid active
    // match, else the first; clears the pending scroll and the build cache.
    void updateReaderFindMatches(const QString& normalizedQuery);
    // The same without announcing it; whether the matches, the active one or the pending
    // scroll changed.
    bool applyReaderFindMatches(const QString& normalizedQuery);
    // The active match as a range of the styled text of the current tab; nothing without one.
    std::optional<KnowledgeCharacterRange> activeReaderFindRange();
    // How many builds readerBuildResult has made; cache hits make none.
    int readerBuildCount() const { return m_readerBuildCount; }

    // What a styled build depends on besides the text.
    struct ReaderBuildInputs
    {
        bool source = false;
        KnowledgeReaderTypography typography;
        double pointSize = 0;
        QColor primary;
        QColor secondary;

        bool operator==(const ReaderBuildInputs&) const = default;
    };
    const KnowledgeReadingBuildResult& readerBuildFor(const ReaderBuildInputs& inputs);
    // The blocks and visible text of the current tab: the last styled build when it is of this
    // tab (they do not depend on the typography), else a neutral one at the body text size.
    const KnowledgeReadingBuildResult& readerNeutralBuild();
    int m_readerBuildCount = 0;
    std::unique_ptr<KnowledgeReadingText::GrowingBuild> m_readerBuild;
    ReaderBuildInputs m_readerBuildInputs;
    KnowledgeStyledTextStamp m_readerBuildStamp;
    quint64 m_readerBuildIdentities = 0;
    // The visible text folded for find, with the stamp and tab it was folded for.
    std::optional<QString> m_readerFoldedText;
    KnowledgeStyledTextStamp m_readerFoldedStamp;
    bool m_readerFoldedSource = false;

public:
    void goToReaderPage(qint64 page);
    // The page count of the original's PDF; the original views set it once a PDF is open.
    void setOriginalPdfPageCount(std::optional<qint64> pages) { m_originalPdfPageCount = pages; }
    // Find in the reader: opening keeps the state, closing empties it.
    void openReaderFind();
    void closeReaderFind() { resetReaderFind(); }

    // Automatic fetching of further text stops once the reader holds this many characters.
    static constexpr qint64 kReaderAutoLoadCharCap = 400000;

    // Edit mode with text that differs from what was loaded or last saved.
    bool hasUnsavedSourceEdits() const;
    // Edit mode for the shown document, on the text tab or the reading tab of a document with
    // an original.
    bool canBeginSourceEditing() const;
    void requestSourceEditing();
    void requestSaveSourceEdits();
    // Opens another document or folder, first asking "Save changes?" while edits are unsaved:
    // the change waits in `guardedChangePending` until resolveGuardedChange answers.
    void startGuardedChange(std::function<QCoro::Task<>(CancelToken)> change);
    enum class UnsavedEditChoice { save, discard, cancel };
    void resolveGuardedChange(UnsavedEditChoice choice);
    bool guardedChangePending() const { return bool(m_guardedChange); }
    // The tab question's answers. Save keeps the tab that was asked for when pressed, so the
    // dialog clearing `sourceEditBlockedTab` as it closes cannot lose it.
    void resolveBlockedTab(UnsavedEditChoice choice);

private:
    std::function<QCoro::Task<>(CancelToken)> m_guardedChange;
    QList<DocumentChangeRow> m_pendingStagedDocuments;
    quint64 m_readerLoadRequestID = 0;
    bool m_readerStudiedNotes = false;
    double m_readerScrollFraction = 0;
    QString m_readerFindQueryNormalized;
    qint64 m_readerFindSourceFingerprint = 0;
    QString m_readerBuildCacheKey;
    std::optional<KnowledgeReadingBuildResult> m_readerBuildCache;
    std::optional<qint64> m_originalPdfPageCount;


    KnowledgeLibraryViewModel& m_library;
    // Tasks last, so they are cancelled before the state they write goes away.
    OwnedTask m_readerPageTask;
};
