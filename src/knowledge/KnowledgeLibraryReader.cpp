#include "knowledge/KnowledgeLibraryReader.h"

#include "app/BackendURL.h"
#include "app/KavoHomePath.h"
#include "design/ThemeLookup.h"
#include "knowledge/KnowledgeCatalogSourceSortMode.h"
#include "knowledge/KnowledgeCorpusAdminClient.h"
#include "knowledge/KnowledgeCorpusAdminService.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeOriginalLoader.h"
#include "knowledge/KnowledgeReaderFind.h"
#include "knowledge/KnowledgeReaderText.h"
#include "knowledge/KnowledgeReadingText.h"
#include "knowledge/KnowledgeRequestFailure.h"
#include "knowledge/KnowledgeSourceText.h"
#include "platform/PdfPlugin.h"
#include "text/GraphemeText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace {

constexpr qint64 kReaderAutoLoadCap = KnowledgeLibraryReader::kReaderAutoLoadCharCap;
constexpr qsizetype kReaderNotFoundStatusLength = 240;

// An integer of a reply (a JSON number without a fraction); nothing otherwise.
std::optional<qint64> readerReplyInteger(const QJsonValue& value)
{
    if (!value.isDouble() || value.toDouble() != double(value.toInteger()))
        return std::nullopt;
    return value.toInteger();
}

bool isTextTab(KnowledgeReaderTab tab)
{
    return tab == KnowledgeReaderTab::reading || tab == KnowledgeReaderTab::source;
}

QString readerExpandedHomePath(const QString& path)
{
    if (path == u"~")
        return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// The body text size the neutral build and find use.
double readerBodyPointSize()
{
    const double size = QGuiApplication::font().pointSizeF();
    return size > 0 ? size : 13;
}

} // namespace

KnowledgeLibraryReader::KnowledgeLibraryReader(KnowledgeLibraryViewModel& library)
    : m_library(library)
{
}

KnowledgeLibraryReader::~KnowledgeLibraryReader() = default;

QString KnowledgeLibraryReader::readerTabTitle(KnowledgeReaderTab tab)
{
    switch (tab) {
    case KnowledgeReaderTab::original: return KnowledgeLibraryViewModel::tr("Original", "Knowledge reader tab: stored file");
    case KnowledgeReaderTab::reading: return KnowledgeLibraryViewModel::tr("Reading", "Knowledge reader tab: formatted text");
    case KnowledgeReaderTab::source: return KnowledgeLibraryViewModel::tr("Text", "Knowledge reader tab: extract");
    case KnowledgeReaderTab::synthesis: return KnowledgeLibraryViewModel::tr("Summary", "Knowledge reader tab: summary");
    }
    return {};
}

QCoro::Task<KnowledgeLibraryReader::ReaderChunk> KnowledgeLibraryReader::loadReaderChunk(
    CancelToken token, quint64 requestID, QString slug, QString sourceID, qint64 offset, std::optional<qint64> page,
    bool studiedNotes, bool append)
{
    QueryItems query{{QStringLiteral("offset"), QString::number(offset)},
                     {QStringLiteral("limit"), QString::number(kReaderChunkLimit)}};
    if (studiedNotes)
        query.append({QStringLiteral("notes"), QStringLiteral("true")});
    else if (page && *page >= 1)
        query.append({QStringLiteral("page"), QString::number(*page)});
    const QStringList components{QStringLiteral("knowledge"), slug, QStringLiteral("source"), sourceID};
    const std::optional<QByteArray> body =
        co_await token.task(m_library.getKnowledgePath(token, components, query, kReaderRequestTimeout));
    ReaderChunk failed;
    failed.failed = true;
    if (requestID != m_readerLoadRequestID || !body)
        co_return failed;

    const QJsonObject reply = QJsonDocument::fromJson(*body).object();
    const QJsonValue textValue = reply.value(QStringLiteral("text"));
    if (!textValue.isString()) {
        m_library.replaceStatusText(QStringLiteral("Could not read document."));
        co_return failed;
    }
    if (isKnowledgeNotFoundReply(textValue.toString())) {
        const QString notFound = GraphemeText::left(textValue.toString(), kReaderNotFoundStatusLength);
        m_library.replaceStatusText(notFound);
        if (!append)
            setReaderText(QString());
        co_return failed;
    }
    const std::optional<qint64> pageCount = readerReplyInteger(reply.value(QStringLiteral("page_count")));
    if (pageCount && *pageCount > 0)
        setReaderPageCount(*pageCount);
    const QJsonValue pageIndex = reply.value(QStringLiteral("page_index_ok"));
    if (pageIndex.isBool())
        setReaderPageIndexOK(pageIndex.toBool() && !m_readerStudiedNotes);
    const QString text = strippingKnowledgeTextHeader(textValue.toString());
    if (append) {
        setReaderText(m_readerText + text);
    } else {
        setReaderText(text);
        m_library.clearExpiredStatusPin();
    }
    const std::optional<qint64> total = readerReplyInteger(reply.value(QStringLiteral("total_chars")));
    if (total && *total > 0)
        setReaderDocumentTotalChars(*total);
    m_readerBuildCacheKey.clear();
    m_readerBuildCache.reset();
    if (!m_readerFindQueryNormalized.isEmpty())
        recomputeReaderFindMatches(m_readerFindQueryNormalized);
    ReaderChunk loaded;
    loaded.nextOffset = readerReplyInteger(reply.value(QStringLiteral("next_offset")));
    co_return loaded;
}

QCoro::Task<> KnowledgeLibraryReader::selectDocument(CancelToken token, QString slug, QString sourceID,
                                                        qint64 offset, bool studiedNotes, qint64 page,
                                                        bool restoreSavedPage)
{
    const quint64 requestID = ++m_readerLoadRequestID;
    const bool sameDocument = m_library.selectedSourceID() == sourceID;
    m_library.setSelectedSlug(slug);
    m_library.setSelectedSourceID(sourceID);
    endSourceEditing();
    setRepairText(QString());
    setRepairOriginalText(QString());

    const std::optional<KnowledgeSourceRow> row = m_library.selectedSourceRow();
    if (!sameDocument)
        syncReaderTabWithOriginal(row && row->hasOriginal);
    setReaderBodyIsSynthesis(false);
    m_readerStudiedNotes = studiedNotes;
    resetReaderFind();
    if (row)
        setReaderTitle(row->filename);
    else
        setReaderTitle(sourceID);
    setReaderText(QString());
    if (offset == 0)
        m_readerScrollFraction = 0;
    setReaderNextOffset(std::nullopt);
    setReaderDocumentTotalChars(std::nullopt);
    setReaderPageIndexOK(row && row->pageIndexOK && !studiedNotes);
    setReaderPageCount(row && row->pageCount >= 1 ? row->pageCount : 0);
    std::optional<qint64> requestedPage;
    if (!restoreSavedPage && page >= 1)
        requestedPage = page;
    restoreReaderPage(slug, sourceID, requestedPage);
    setIsReaderLoading(true);
    setIsReaderPaging(false);
    setReaderPagingProgress(std::nullopt);
    m_readerBuildCacheKey.clear();
    m_readerBuildCache.reset();

    if (!row || !row->hasOriginal)
        m_library.originalLoader()->reset();
    else if (m_readerTab == KnowledgeReaderTab::original)
        co_await token.task(loadOriginalForSelection(token));

    setIsReaderPaging(true);
    setReaderPagingProgress(0.0);
    qint64 chunkIndex = 0;
    const bool pageMode = m_readerPageIndexOK && !studiedNotes;
    std::optional<qint64> chunkPage;
    if (pageMode)
        chunkPage = m_readerCurrentPage;
    qint64 requestedOffset = std::max<qint64>(offset, 0);
    ReaderChunk chunk = co_await token.task(
        loadReaderChunk(token, requestID, slug, sourceID, requestedOffset, chunkPage, studiedNotes, false));
    while (true) {
        if (requestID != m_readerLoadRequestID) {
            setIsReaderPaging(false);
            setReaderPagingProgress(std::nullopt);
            co_return;
        }
        if (chunk.failed) {
            // Continue where the backend's offsets say; the cleaned text may be shorter.
            if (!m_readerText.isEmpty())
                setReaderNextOffset(requestedOffset);
            break;
        }
        if (pageMode) {
            setReaderNextOffset(std::nullopt);
            setReaderPagingProgress(1.0);
            saveReaderPage(slug, sourceID);
            break;
        }
        const qint64 loaded = m_readerText.size();
        if (m_readerDocumentTotalChars && *m_readerDocumentTotalChars > 0)
            setReaderPagingProgress(std::min(0.99, double(loaded) / double(*m_readerDocumentTotalChars)));
        else if (!chunk.nextOffset)
            setReaderPagingProgress(1.0);
        else
            setReaderPagingProgress(std::min(0.95, double(chunkIndex + 1) / double(chunkIndex + 2)));
        m_readerBuildCacheKey.clear();
        m_readerBuildCache.reset();
        if (!chunk.nextOffset) {
            setReaderNextOffset(std::nullopt);
            setReaderPagingProgress(1.0);
            // A text noticeably shorter than the reported total can still be continued.
            if (m_readerDocumentTotalChars && loaded + kReaderTotalSlack < *m_readerDocumentTotalChars)
                setReaderNextOffset(loaded);
            break;
        }
        if (loaded >= kReaderAutoLoadCap) {
            setReaderNextOffset(chunk.nextOffset);
            break;
        }
        ++chunkIndex;
        requestedOffset = *chunk.nextOffset;
        chunk = co_await token.task(
            loadReaderChunk(token, requestID, slug, sourceID, requestedOffset, std::nullopt, studiedNotes, true));
    }
    setIsReaderPaging(false);
    setReaderPagingProgress(std::nullopt);
    if (requestID == m_readerLoadRequestID) {
        setIsReaderLoading(false);
        m_library.refreshAlsoInCorpora();
    }
}

QCoro::Task<> KnowledgeLibraryReader::loadMoreReaderText(CancelToken token)
{
    if (!m_library.selectedSlug() || !m_readerNextOffset)
        co_return;
    const QString slug = *m_library.selectedSlug();
    const qint64 offset = *m_readerNextOffset;
    if (m_readerTab == KnowledgeReaderTab::synthesis) {
        if (!m_isCorpusSynthesisReader && m_library.selectedSourceID()) {
            const std::optional<QString> sourceID = m_library.selectedSourceID();
            co_await token.task(openSynthesis(token, slug, sourceID, false, offset));
        }
        co_return;
    }
    if (!isTextTab(m_readerTab) || !m_library.selectedSourceID())
        co_return;
    const QString sourceID = *m_library.selectedSourceID();
    const quint64 requestID = m_readerLoadRequestID;
    setReaderNextOffset(std::nullopt);
    setIsReaderPaging(true);
    ReaderChunk chunk = co_await token.task(
        loadReaderChunk(token, requestID, slug, sourceID, offset, std::nullopt, m_readerStudiedNotes, true));
    while (true) {
        if (requestID != m_readerLoadRequestID || chunk.failed) {
            setIsReaderPaging(false);
            setReaderPagingProgress(std::nullopt);
            co_return;
        }
        m_readerBuildCacheKey.clear();
        m_readerBuildCache.reset();
        if (!chunk.nextOffset || m_readerText.size() >= kReaderAutoLoadCap) {
            setReaderNextOffset(chunk.nextOffset);
            setIsReaderPaging(false);
            setReaderPagingProgress(std::nullopt);
            co_return;
        }
        const qint64 nextOffset = *chunk.nextOffset;
        chunk = co_await token.task(
            loadReaderChunk(token, requestID, slug, sourceID, nextOffset, std::nullopt, m_readerStudiedNotes, true));
    }
}

QCoro::Task<> KnowledgeLibraryReader::loadCurrentReaderPage(CancelToken token)
{
    if (!m_readerPageIndexOK || m_readerStudiedNotes || !m_library.selectedSlug() || !m_library.selectedSourceID())
        co_return;
    const quint64 requestID = ++m_readerLoadRequestID;
    const QString slug = *m_library.selectedSlug();
    const QString sourceID = *m_library.selectedSourceID();
    const std::optional<qint64> page = m_readerCurrentPage;
    co_await token.task(loadReaderChunk(token, requestID, slug, sourceID, 0, page, false, false));
}

std::optional<QUrl> KnowledgeLibraryReader::stagedDocumentURL() const
{
    const std::optional<KnowledgeSourceRow> row = m_library.selectedSourceRow();
    if (!m_library.selectedSourceID())
        return std::nullopt;
    const QString filename = row ? row->filename.trimmed() : QString();
    const QString localName = row ? QFileInfo(readerExpandedHomePath(row->localPath.trimmed())).fileName() : QString();
    for (const DocumentChangeRow& staged : m_pendingStagedDocuments) {
        const QString name = staged.name.trimmed();
        if (name.isEmpty())
            continue;
        const bool matches = (!filename.isEmpty() && name.compare(filename, Qt::CaseInsensitive) == 0)
            || (!localName.isEmpty() && name.compare(localName, Qt::CaseInsensitive) == 0);
        if (!matches)
            continue;
        // Canonical before the ~/.kavo test, so a link cannot lead outside it.
        const QString canonical = QFileInfo(readerExpandedHomePath(staged.stagedPath.trimmed())).canonicalFilePath();
        if (canonical.isEmpty() || !isPathInsideKavoHome(canonical))
            continue;
        const QFileInfo info(canonical);
        if (info.isFile() && info.isReadable())
            return QUrl::fromLocalFile(canonical);
    }
    return std::nullopt;
}

QCoro::Task<> KnowledgeLibraryReader::loadOriginalForSelection(CancelToken token)
{
    if (!m_library.selectedSlug() || !m_library.selectedSourceID()) {
        m_library.originalLoader()->reset();
        setShowingProposedOriginal(false);
        co_return;
    }
    const std::optional<KnowledgeSourceRow> row = m_library.selectedSourceRow();
    const bool hasOriginal = row && row->hasOriginal;
    const std::optional<QUrl> staged = stagedDocumentURL();
    if (staged) {
        // The proposed copy wins over the stored original.
        const quint64 id = m_library.originalLoader()->requestID() + 1;
        m_library.originalLoader()->prepare(id);
        m_library.originalLoader()->setLoading(false);
        m_library.originalLoader()->applyFile(*staged, id, false);
        setShowingProposedOriginal(true);
        setOriginalLoadGeneration(m_originalLoadGeneration + 1);
        co_return;
    }
    setShowingProposedOriginal(false);
    if (!hasOriginal) {
        m_library.originalLoader()->reset();
        co_return;
    }
    co_await token.task(m_library.waitForBackendReady(token));
    co_await token.task(loadOriginalFromBackend(token, *row));
}

QCoro::Task<> KnowledgeLibraryReader::loadOriginalFromBackend(CancelToken token, KnowledgeSourceRow row)
{
    const QString slug = m_library.selectedSlug().value_or(QString());
    co_await token.task(m_library.originalLoader()->load(token, m_library.backendLink(), slug, row.slug, row.originalSHA256));
    const PdfDocument* pdf = m_library.originalLoader()->pdfDocument();
    if (pdf && pdf->pageCount() > 0) {
        const qint64 pages = pdf->pageCount();
        setOriginalPdfPageCount(pages);
        setReaderPageCount(std::max(m_readerPageCount, pages));
        setReaderCurrentPage(std::min(pages, std::max<qint64>(m_readerCurrentPage, 1)));
    }
    setOriginalLoadGeneration(m_originalLoadGeneration + 1);
}

void KnowledgeLibraryReader::selectReaderTab(KnowledgeReaderTab tab)
{
    const bool unsaved = m_sourceEditing && m_repairText != m_repairOriginalText;
    if (unsaved && tab != KnowledgeReaderTab::source) {
        setSourceEditBlockedTab(tab);
        return;
    }
    if (tab != KnowledgeReaderTab::source && m_sourceEditing)
        endSourceEditing();
    const KnowledgeReaderTab old = m_readerTab;
    setReaderTab(tab);
    if (isTextTab(old) && isTextTab(tab))
        setReaderScrollRestoreNonce(m_readerScrollRestoreNonce + 1);
}

void KnowledgeLibraryReader::syncReaderTabWithOriginal(bool hasOriginal)
{
    if (hasOriginal && isTextTab(m_readerTab))
        setReaderTab(KnowledgeReaderTab::original);
    else if (!hasOriginal && m_readerTab == KnowledgeReaderTab::original)
        setReaderTab(KnowledgeReaderTab::reading);
}

void KnowledgeLibraryReader::endSourceEditing()
{
    setSourceEditing(false);
    setSourceEditBlockedTab(std::nullopt);
    setRepairSourceID(std::nullopt);
    setRepairError(QString());
}

void KnowledgeLibraryReader::discardSourceEdits()
{
    setRepairText(m_repairOriginalText);
    setRepairError(QString());
    endSourceEditing();
}

void KnowledgeLibraryReader::discardEditsAndSwitchTab()
{
    const KnowledgeReaderTab target = m_sourceEditBlockedTab.value_or(m_readerTab);
    discardSourceEdits();
    setReaderTab(target);
}

void KnowledgeLibraryReader::restoreBlockedTab()
{
    if (!m_sourceEditBlockedTab)
        return;
    const KnowledgeReaderTab blocked = *m_sourceEditBlockedTab;
    setSourceEditBlockedTab(std::nullopt);
    setReaderTab(blocked);
}

QCoro::Task<bool> KnowledgeLibraryReader::loadSourceTextForEdit(CancelToken token, QString slug, QString sourceID)
{
    setRepairSourceID(sourceID);
    setRepairError(QString());
    setRepairText(QString());
    setRepairOriginalText(QString());
    setRepairFilename(m_readerTitle);
    setRepairAlreadyEdited(false);
    setRepairIsLoading(true);
    QueryItems query;
    if (m_readerPageIndexOK && m_readerCurrentPage >= 1)
        query.append({QStringLiteral("page"), QString::number(m_readerCurrentPage)});
    const QStringList components{QStringLiteral("knowledge"), slug, QStringLiteral("source"), sourceID,
                                 QStringLiteral("repair")};
    const std::optional<QByteArray> body = co_await token.task(m_library.getKnowledgePath(token, components, query));
    const QJsonDocument parsed = body ? QJsonDocument::fromJson(*body) : QJsonDocument();
    if (!parsed.isObject()) {
        setRepairError(QStringLiteral("Could not load the source text to edit."));
        setRepairIsLoading(false);
        co_return false;
    }
    const QJsonObject reply = parsed.object();
    if (reply.value(QStringLiteral("ok")).toBool(false)) {
        const QString text = reply.value(QStringLiteral("text")).toString();
        setRepairText(text);
        setRepairOriginalText(text);
        setRepairAlreadyEdited(reply.value(QStringLiteral("pinned")).toBool(false));
        const QString filename = reply.value(QStringLiteral("filename")).toString();
        if (!filename.isEmpty())
            setRepairFilename(filename);
        setRepairIsLoading(false);
        co_return true;
    }
    const QJsonValue error = reply.value(QStringLiteral("error"));
    setRepairError(error.isString() ? error.toString() : QStringLiteral("This source cannot be edited."));
    setRepairIsLoading(false);
    co_return false;
}

QCoro::Task<std::optional<QByteArray>> KnowledgeLibraryReader::saveSourceEdit(CancelToken token, QString slug,
                                                                                 QString sourceID, QString text)
{
    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(m_library.adminCredentials(token));
    if (!credentials) {
        setRepairError(KnowledgeCorpusAdminService::backendNotReadyText());
        co_return std::nullopt;
    }
    // A changing request whose ids fail the path rule is never sent.
    if (!isSafePathID(slug) || !isSafePathID(sourceID)) {
        setRepairError(QStringLiteral("Could not save your edits."));
        co_return std::nullopt;
    }
    QJsonObject body{{QStringLiteral("text"), text}};
    if (m_readerPageIndexOK && m_readerCurrentPage >= 1)
        body.insert(QStringLiteral("page"), m_readerCurrentPage);
    KnowledgeCorpusAdminClient::Endpoint endpoint;
    endpoint.baseURL = credentials->baseURL;
    endpoint.authToken = credentials->authToken;
    const QString path = QStringLiteral("/knowledge/") + slug + QStringLiteral("/source/") + sourceID
        + QStringLiteral("/repair");
    const FolderActionResult<KnowledgeAdminReply> sent =
        co_await token.task(KnowledgeCorpusAdminClient::send(token, endpoint, path, "PUT", body));
    const KnowledgeAdminReply* reply = sent.value();
    if (!reply) {
        setRepairError(sent.failureText());
        co_return std::nullopt;
    }
    if (reply->status >= 200 && reply->status <= 299)
        co_return reply->body;
    if (reply->status == 429)
        setRepairError(QStringLiteral("Editing is busy — try again in a moment."));
    else
        setRepairError(backendErrorMessage(reply->body, reply->status));
    co_return std::nullopt;
}

QCoro::Task<> KnowledgeLibraryReader::beginSourceEditing(CancelToken token)
{
    if (!m_library.selectedSlug() || !m_library.selectedSourceID())
        co_return;
    const bool allowed = m_readerTab == KnowledgeReaderTab::source
        || (m_readerTab == KnowledgeReaderTab::reading && m_library.selectedSourceHasOriginal());
    if (!allowed)
        co_return;
    setRepairError(QString());
    const QString slug = *m_library.selectedSlug();
    const QString sourceID = *m_library.selectedSourceID();
    const bool loaded = co_await token.task(loadSourceTextForEdit(token, slug, sourceID));
    if (loaded) {
        setSourceEditing(true);
        resetReaderFind();
    } else if (!m_repairError.isEmpty()) {
        m_library.setStatusMessage(m_repairError);
    }
}

QCoro::Task<> KnowledgeLibraryReader::saveSourceEdits(CancelToken token)
{
    if (!m_library.selectedSlug() || !m_repairSourceID)
        co_return;
    const QString slug = *m_library.selectedSlug();
    const QString document = *m_repairSourceID;
    if (m_repairText.trimmed().isEmpty()) {
        setRepairError(QStringLiteral("The edited text is empty."));
        co_return;
    }
    setRepairError(QString());
    setRepairIsSaving(true);
    const QString sent = m_repairText;
    const std::optional<QByteArray> body = co_await token.task(saveSourceEdit(token, slug, document, sent));
    if (!body) {
        if (m_repairError.isEmpty())
            setRepairError(QStringLiteral("Could not save your edits."));
        setRepairIsSaving(false);
        co_return;
    }
    const QJsonDocument parsed = QJsonDocument::fromJson(*body);
    const QJsonObject reply = parsed.object();
    if (!parsed.isObject() || reply.value(QStringLiteral("ok")) != QJsonValue(true)) {
        QString error = reply.value(QStringLiteral("error")).toString();
        if (error.isEmpty())
            error = backendErrorMessage(*body, 400);
        setRepairError(error);
        setRepairIsSaving(false);
        co_return;
    }
    setSourceEditing(false);
    setRepairOriginalText(sent);
    const QString editedID = m_repairSourceID.value_or(document);
    setRepairSourceID(std::nullopt);
    QString message = reply.value(QStringLiteral("message")).toString();
    if (message.isEmpty())
        message = QStringLiteral("Saved your edits.");
    m_library.setStatusMessage(message);
    restoreBlockedTab();
    if (isTextTab(m_readerTab)) {
        const bool pageMode = m_readerPageIndexOK;
        const qint64 page = pageMode ? m_readerCurrentPage : 0;
        co_await token.task(selectDocument(token, slug, editedID, 0, m_readerStudiedNotes, page, !pageMode));
    } else if (m_readerTab == KnowledgeReaderTab::synthesis) {
        const std::optional<QString> sourceID = m_library.selectedSourceID();
        co_await token.task(openSynthesis(token, slug, sourceID, false, 0));
    }
    co_await token.task(m_library.loadCorpora(token, true));
    setRepairIsSaving(false);
}

void KnowledgeLibraryReader::recomputeReaderFindMatches(const QString& normalizedQuery)
{
    updateReaderFindMatches(normalizedQuery);
}

void KnowledgeLibraryReader::updateReaderFindMatches(const QString& normalizedQuery)
{
    if (applyReaderFindMatches(normalizedQuery))
        emit m_library.readerChanged();
}

bool KnowledgeLibraryReader::applyReaderFindMatches(const QString& normalizedQuery)
{
    // One scan of the visible text, folded once per text and tab.
    const bool source = m_readerTab == KnowledgeReaderTab::source;
    const KnowledgeReadingBuildResult& visible = readerNeutralBuild();
    if (!(m_readerFoldedStamp == m_readerBuildStamp) || m_readerFoldedSource != source || m_readerFoldedStamp.identity == 0) {
        m_readerFoldedText = readerFindFoldedText(visible.visiblePlainText);
        m_readerFoldedStamp = m_readerBuildStamp;
        m_readerFoldedSource = source;
    }
    const QList<KnowledgeReaderFindMatch> matches =
        findReaderMatches(visible.visiblePlainText, m_readerFoldedText, normalizedQuery);
    std::optional<qsizetype> active = m_readerFindActiveIndex;
    if (matches.isEmpty())
        active.reset();
    else if (!active || *active < 0 || *active >= matches.size())
        active = 0;
    m_readerBuildCacheKey.clear();
    m_readerBuildCache.reset();
    // The matches, the active one and the dropped scroll target are announced together, so the
    // reader marks them once.
    bool changed = false;
    const auto assign = [&changed](auto& field, const auto& value) {
        if (field == value)
            return;
        field = value;
        changed = true;
    };
    assign(m_readerFindMatches, matches);
    assign(m_readerFindActiveIndex, active);
    assign(m_readerPendingScrollRange, std::optional<KnowledgeCharacterRange>());
    return changed;
}

void KnowledgeLibraryReader::editReaderFindQuery(const QString& query)
{
    const bool queryChanged = m_readerFindQuery != query;
    m_readerFindQuery = query;
    const QString normalized = query.trimmed();
    const qint64 fingerprint = qint64(m_readerTextVersion);
    bool changed = queryChanged;
    if (normalized != m_readerFindQueryNormalized || fingerprint != m_readerFindSourceFingerprint) {
        m_readerFindQueryNormalized = normalized;
        m_readerFindSourceFingerprint = fingerprint;
        changed = applyReaderFindMatches(normalized) || changed;
    }
    // A keystroke announces the query and its matches as one change.
    if (changed)
        emit m_library.readerChanged();
}

void KnowledgeLibraryReader::stepReaderFind(bool forward)
{
    if (m_readerFindMatches.isEmpty())
        return;
    setReaderFindActiveIndex(nextReaderFindIndex(m_readerFindActiveIndex, m_readerFindMatches.size(), forward));
    setReaderPendingScrollRange(std::nullopt);
    m_readerBuildCacheKey.clear();
    m_readerBuildCache.reset();
}

void KnowledgeLibraryReader::scrollReaderToSearchWords(const QString& query)
{
    const QString& visible = readerNeutralBuild().visiblePlainText;
    std::optional<KnowledgeCharacterRange> first;
    for (const QString& word : query.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const QList<KnowledgeReaderFindMatch> matches = findReaderMatches(visible, word);
        if (!matches.isEmpty() && (!first || matches.first().visibleRange.start < first->start))
            first = matches.first().visibleRange;
    }
    setReaderPendingHitRange(first);
}

void KnowledgeLibraryReader::setReaderText(const QString& value)
{
    if (m_readerText == value)
        return;
    m_readerText = value;
    ++m_readerTextVersion;
    m_readerBuildCacheKey.clear();
    m_readerBuildCache.reset();
    emit m_library.readerChanged();
}

qsizetype KnowledgeLibraryReader::readerShownCharactersUpToCap() const
{
    // A text of fewer code units than the cap has fewer characters too, and is not counted.
    if (m_readerText.size() < kReaderAutoLoadCap)
        return m_readerText.size();
    if (m_readerShownCharactersVersion != m_readerTextVersion) {
        m_readerShownCharacters = GraphemeText::countUpTo(m_readerText, kReaderAutoLoadCap);
        m_readerShownCharactersVersion = m_readerTextVersion;
    }
    return m_readerShownCharacters;
}

QString KnowledgeLibraryReader::readerFindPlainText()
{
    return readerNeutralBuild().visiblePlainText;
}

const KnowledgeReadingBuildResult& KnowledgeLibraryReader::readerBuildFor(const ReaderBuildInputs& inputs)
{
    if (!m_readerBuild || !(inputs == m_readerBuildInputs)) {
        m_readerBuild = std::make_unique<KnowledgeReadingText::GrowingBuild>(
            inputs.source, inputs.typography.fontChoice, inputs.typography.lineSpacing, inputs.primary,
            inputs.secondary, inputs.typography.textScale, inputs.pointSize);
        m_readerBuildInputs = inputs;
        m_readerBuildStamp = {};
    }
    if (m_readerBuildStamp.identity == 0 || !m_readerBuild->holds(m_readerText)) {
        const bool grown = m_readerBuild->update(m_readerText) && m_readerBuildStamp.identity != 0;
        if (!grown)
            m_readerBuildStamp.identity = ++m_readerBuildIdentities;
        m_readerBuildStamp.length = m_readerBuild->result().attributed.text.size();
        m_readerBuildStamp.settledLength = m_readerBuild->settledLength();
        ++m_readerBuildCount;
    }
    return m_readerBuild->result();
}

const KnowledgeReadingBuildResult& KnowledgeLibraryReader::readerStyledBuild(
    const KnowledgeReaderTypography& typography, double pointSize)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    // another appearance's inks make another build
    return readerBuildFor(ReaderBuildInputs{m_readerTab == KnowledgeReaderTab::source, typography, pointSize,
                                            theme.ink.primary, theme.ink.secondary});
}

KnowledgeReadingBuildResult KnowledgeLibraryReader::readerBuildResult(const KnowledgeReaderTypography& typography,
                                                                         double pointSize)
{
    const KnowledgeReadingBuildResult& styled = readerStyledBuild(typography, pointSize);
    if (m_readerFindMatches.isEmpty())
        return styled;
    const QString key = QStringList{QString::number(m_readerBuildStamp.identity),
                                    QString::number(m_readerBuildStamp.length), m_readerFindQueryNormalized,
                                    QString::number(m_readerFindMatches.size()),
                                    QString::number(m_readerFindActiveIndex.value_or(-1))}
                            .join(u'|');
    if (key == m_readerBuildCacheKey && m_readerBuildCache)
        return *m_readerBuildCache;
    KnowledgeReadingBuildResult result = styled;
    KnowledgeReadingText::highlightMatches(result, m_readerFindMatches, m_readerFindActiveIndex);
    m_readerBuildCacheKey = key;
    m_readerBuildCache = result;
    return result;
}

const KnowledgeReadingBuildResult& KnowledgeLibraryReader::readerNeutralBuild()
{
    const bool source = m_readerTab == KnowledgeReaderTab::source;
    if (m_readerBuild && m_readerBuildInputs.source == source)
        return readerBuildFor(m_readerBuildInputs);
    const KavoTheme theme = ThemeLookup::currentTheme();
    ReaderBuildInputs neutral{source, KnowledgeReaderTypography{}, readerBodyPointSize(), theme.ink.primary,
                              theme.ink.secondary};
    neutral.typography.isSourcePresentation = source;
    return readerBuildFor(neutral);
}

QList<KnowledgeReadingBlock> KnowledgeLibraryReader::readerBlocks()
{
    return readerNeutralBuild().blocks;
}

QList<KnowledgeReadingBlock> KnowledgeLibraryReader::outlineBlocks()
{
    if (m_readerTab != KnowledgeReaderTab::reading && m_readerTab != KnowledgeReaderTab::source)
        return {};
    return readerBlocks();
}

std::optional<KnowledgeCharacterRange> KnowledgeLibraryReader::activeReaderFindRange()
{
    if (!m_readerFindActiveIndex || *m_readerFindActiveIndex < 0 || *m_readerFindActiveIndex >= m_readerFindMatches.size())
        return std::nullopt;
    const KnowledgeCharacterRange visible = m_readerFindMatches.at(*m_readerFindActiveIndex).visibleRange;
    return KnowledgeReadingText::attributedRangeOfMatch(visible, readerNeutralBuild().visibleToAttributed);
}
