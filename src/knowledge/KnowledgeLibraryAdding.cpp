#include "knowledge/KnowledgeLibraryAdding.h"

#include "app/ModalDialogs.h"
#include "knowledge/KnowledgeCorpusAdminClient.h"
#include "knowledge/KnowledgeCorpusAdminService.h"
#include "knowledge/KnowledgeCorpusRow.h"
#include "knowledge/KnowledgeLibraryAddingChooser.h"
#include "knowledge/KnowledgeLibraryGaps.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeOutsideWorkspaceOffer.h"
#include "knowledge/KnowledgeRequestFailure.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace {

const QString kAddNewFolderTarget = QStringLiteral("__new_folder__");
const QString kAddUnfiledTarget = QStringLiteral("unfiled");
constexpr int kOutsideWorkspaceConfirmAttempts = 15;
constexpr int kAddSkipsShown = 3;

QList<QUrl> addSheetDialogPick()
{
    // Over the window that asked, which may go while the chooser is up and takes it along.
    const QPointer<QWidget> asking = QApplication::activeWindow();
    QPointer<KnowledgeAddSourcesDialog> dialog = new KnowledgeAddSourcesDialog(asking);
    const int result = dialog->exec();
    returnKeysToWindow(asking);
    if (!dialog)
        return {};
    const QList<QUrl> urls = result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>();
    delete dialog;
    return urls;
}

QString addLabelFromURL(const QUrl& url)
{
    return QFileInfo(url.path()).completeBaseName();
}

bool isOutsideWorkspaceReason(const QString& text)
{
    const QString reason = text.toLower();
    return reason.contains(QStringLiteral("outside the workspace"))
        || reason.contains(QStringLiteral("outside the folders kavo can already use"));
}

bool isOutsideWorkspaceSkip(const AddSkip& skip)
{
    return skip.code == u"outside_workspace" || isOutsideWorkspaceReason(skip.reason);
}

QString addingDocumentsText(qsizetype count, const QString& label)
{
    const qsizetype n = std::max<qsizetype>(count, 1);
    return QStringLiteral("Adding ") + QString::number(n) + QStringLiteral(" document")
        + (n == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" to “") + label + QStringLiteral("”…");
}

} // namespace

KnowledgeLibraryAdding::KnowledgeLibraryAdding(KnowledgeLibraryViewModel& library)
    : m_library(library)
{
}

KnowledgeLibraryAdding::~KnowledgeLibraryAdding() = default;

void KnowledgeLibraryAdding::clearAddSheetNotice()
{
    setAddSheetFailure(QString());
    setAddSheetOutsideOffer(std::nullopt);
}

void KnowledgeLibraryAdding::clearAddGapHint()
{
    setAddGapHintQuery(QString());
    setAddGapHintCorpus(QString());
    setAddGapResolveId(QString());
}

void KnowledgeLibraryAdding::retainScopedURLs(const QList<QUrl>& urls)
{
    // Linux has no security-scoped access; the list only records what the pending add uses.
    releaseScopedURLs();
    m_addSourceScopedURLs = urls;
}

void KnowledgeLibraryAdding::releaseScopedURLs()
{
    m_addSourceScopedURLs.clear();
}

void KnowledgeLibraryAdding::applyPickedPaths(const QList<QUrl>& urls, bool keepLabel)
{
    QStringList paths;
    for (const QUrl& url : urls)
        paths.append(url.isLocalFile() ? url.toLocalFile() : url.path());
    setAddSourcePaths(paths);
    setAddSourcePath(paths.value(0));
    clearAddSheetNotice();
    retainScopedURLs(urls);
    if (!urls.isEmpty() && !keepLabel)
        setAddLabel(addLabelFromURL(urls.first()));
}

void KnowledgeLibraryAdding::chooseFilesForAddSheet()
{
    const bool gapHint = m_library.gaps()->hasAddGapHint();
    const QList<QUrl> urls = m_addSheetPicker ? m_addSheetPicker() : addSheetDialogPick();
    if (urls.isEmpty())
        return;
    setAddUseURL(false);
    applyPickedPaths(urls, gapHint);
    if (m_addTargetKey.isEmpty()) {
        const QString selected = m_library.selectedSlug().value_or(QString()).trimmed();
        setAddTargetKey(selected.isEmpty() ? kAddUnfiledTarget : selected);
    }
    setShowAddSheet(true);
}

void KnowledgeLibraryAdding::addDroppedURLs(const QList<QUrl>& urls, const std::optional<QString>& targetSlug)
{
    const bool gap = m_library.gaps()->hasAddGapHint();
    if (!gap) {
        clearAddGapHint();
        setAddIngestProfile(QStringLiteral("auto"));
    }
    QList<QUrl> webLinks;
    QList<QUrl> fileURLs;
    for (const QUrl& url : urls) {
        const QString scheme = url.scheme().toLower();
        // Only web pages are digested from links; other schemes never reach the backend.
        if (scheme == u"http" || scheme == u"https")
            webLinks.append(url);
        else if (url.isLocalFile() || scheme.isEmpty() || scheme == u"file")
            fileURLs.append(url);
    }
    if (!webLinks.isEmpty()) {
        const QUrl link = webLinks.first();
        setAddUseURL(true);
        setAddSourceURL(link.toString());
        setAddTargetKey(kAddNewFolderTarget);
        if (!gap)
            setAddLabel(addLabelFromURL(link));
        setShowAddSheet(true);
        return;
    }
    const QString folder = targetSlug.value_or(m_library.selectedSlug().value_or(QString())).trimmed();
    if (!folder.isEmpty() && !fileURLs.isEmpty()) {
        retainScopedURLs(fileURLs);
        QStringList paths;
        for (const QUrl& url : std::as_const(fileURLs))
            paths.append(url.isLocalFile() ? url.toLocalFile() : url.path());
        setAddSourcePaths(paths);
        setAddSourcePath(paths.first());
        m_library.startOperation([this, folder, paths](CancelToken token) { return addDroppedFilesToFolder(token, folder, paths); });
        return;
    }
    setAddUseURL(false);
    applyPickedPaths(fileURLs.isEmpty() ? urls : fileURLs, gap);
    QString target = targetSlug.value_or(QString()).trimmed();
    if (target.isEmpty())
        target = m_library.selectedSlug().value_or(QString()).trimmed();
    setAddTargetKey(target.isEmpty() ? kAddUnfiledTarget : target);
    setShowAddSheet(true);
}

QString KnowledgeLibraryAdding::effectiveIngestProfile() const
{
    const QString profile = m_addIngestProfile.trimmed().toLower();
    if (profile == u"repo" || profile == u"docs")
        return profile;
    return QStringLiteral("auto");
}

bool KnowledgeLibraryAdding::knowledgePathIsGitRepo(const QString& path)
{
    QString local = path.trimmed();
    const QString lower = local.toLower();
    if (local.isEmpty() || lower.startsWith(QStringLiteral("http://")) || lower.startsWith(QStringLiteral("https://")))
        return false;
    if (lower.startsWith(QStringLiteral("file://")))
        local = QUrl(local).toLocalFile();
    else if (local == u"~" || local.startsWith(QStringLiteral("~/")))
        local = QDir::homePath() + local.mid(1);
    if (local.isEmpty())
        return false;
    if (QFileInfo::exists(local + QStringLiteral("/.git")))
        return true;
    return QFileInfo::exists(QFileInfo(local).dir().filePath(QStringLiteral(".git")));
}

std::optional<QString> KnowledgeLibraryAdding::ingestProfileHint() const
{
    if (effectiveIngestProfile() != u"auto")
        return std::nullopt;
    const QString source = (m_addUseURL ? m_addSourceURL : m_addSourcePath).trimmed();
    if (source.isEmpty())
        return std::nullopt;
    if (knowledgePathIsGitRepo(source))
        return KnowledgeLibraryViewModel::tr("Detected: code repository — code files will be skipped.", "Knowledge add sheet inferred repo profile");
    return KnowledgeLibraryViewModel::tr("Detected: documents", "Knowledge add sheet inferred documents profile");
}

bool KnowledgeLibraryAdding::canSubmitAddSheet() const
{
    if (m_isSubmittingDigest)
        return false;
    if ((m_addUseURL || m_addTargetKey == kAddNewFolderTarget) && m_addLabel.trimmed().isEmpty())
        return false;
    if (m_addUseURL)
        return !m_addSourceURL.trimmed().isEmpty();
    return !m_addSourcePaths.isEmpty() || !m_addSourcePath.trimmed().isEmpty();
}

QStringList KnowledgeLibraryAdding::pathsForAdd() const
{
    if (m_addSourcePaths.size() >= 2)
        return m_addSourcePaths;
    const QString path = m_addSourcePath.trimmed();
    if (!path.isEmpty())
        return {path};
    return m_addSourcePaths;
}

QCoro::Task<> KnowledgeLibraryAdding::submitAddSheet(CancelToken token)
{
    QString target = m_addTargetKey;
    if (m_addUseURL)
        target = kAddNewFolderTarget;
    const KnowledgeAddPlanner::Decision decision =
        KnowledgeAddPlanner::planKnowledgeAdd(target, m_addLabel, m_addUseURL, m_addSourceURL, pathsForAdd());
    const KnowledgeAddPlanner::Route* route = decision.route();
    if (!route) {
        const QString failure = decision.failure();
        m_library.replaceStatusText(failure);
        // The status line is behind the open sheet.
        setAddSheetFailure(failure);
        co_return;
    }
    const KnowledgeAddPlanner::Route chosen = *route;
    co_await token.task(executeAddRoute(token, chosen));
}

void KnowledgeLibraryAdding::resetAddSheetAfterStart(const QString& slug, bool highlight)
{
    setShowAddSheet(false);
    clearAddSheetNotice();
    m_library.setSelectedSlug(slug);
    if (highlight)
        setHighlightFirstAddProgress(true);
    setAddSourcePath(QString());
    setAddSourceURL(QString());
    setAddLabel(QString());
    clearAddGapHint();
    setAddSourcePaths({});
    setAddIngestProfile(QStringLiteral("auto"));
    const QString target = slug.trimmed();
    setAddTargetKey(target.isEmpty() ? kAddUnfiledTarget : target);
}

void KnowledgeLibraryAdding::finishAddSubmission()
{
    setIsSubmittingDigest(false);
    if (!m_outsideWorkspaceOffer)
        releaseScopedURLs();
}

QCoro::Task<bool> KnowledgeLibraryAdding::submitDigest(CancelToken token, QString path, QString label,
                                                         bool allowOutside, QString* failureText)
{
    const bool libraryWasEmpty = m_library.corpora().isEmpty();
    m_library.setStatusMessage(KnowledgeLibraryViewModel::tr("Starting…", "Knowledge add submit in progress"));
    QJsonObject body{{QStringLiteral("path"), path},
                     {QStringLiteral("label"), label},
                     {QStringLiteral("ingest_profile"), effectiveIngestProfile()}};
    if (allowOutside)
        body.insert(QStringLiteral("allow_outside_workspace"), true);
    QString failure;
    const std::optional<QByteArray> reply = co_await token.task(m_library.postKnowledgeJSON(
        token, QStringLiteral("knowledge/digest"), body, KnowledgeStatusProperty::statusMessage, &failure));
    if (!reply) {
        const bool local = !path.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
                           && !path.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
        if (!allowOutside && local && isOutsideWorkspaceReason(failure) && m_showAddSheet) {
            // Asked as for files added to a folder that exists, in the sheet that is still open.
            setAddSheetOutsideOffer(KnowledgeOutsideWorkspaceOffer{kAddNewFolderTarget, label, {path}});
            m_library.setStatusMessage(QString());
        } else if (failureText) {
            *failureText = failure;
        }
        co_return false;
    }
    const QString slug = QJsonDocument::fromJson(*reply).object().value(QStringLiteral("slug")).toString();
    if (slug.isEmpty()) {
        m_library.setStatusMessage(backendErrorMessage(*reply, 200));
        if (failureText)
            *failureText = backendErrorMessage(*reply, 200);
        co_return false;
    }
    m_library.setStatusMessage(QStringLiteral("Started adding “") + label + QStringLiteral("”."));
    resetAddSheetAfterStart(slug, libraryWasEmpty);
    m_library.jobs()->setRunningStatus(slug, KnowledgeLibraryViewModel::tr("Adding…", "Knowledge digest progress"), std::nullopt, std::nullopt,
                     QStringLiteral("digest"));
    co_await token.task(m_library.loadCorpora(token, true));
    co_return true;
}

QCoro::Task<bool> KnowledgeLibraryAdding::runAdminOperation(CancelToken token, QString slug, QStringList paths,
                                                               QString label, bool confirming, bool* accepted,
                                                               QString* failureText)
{
    if (accepted)
        *accepted = false;
    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(m_library.adminCredentials(token));
    if (!credentials) {
        m_library.setStatusMessage(KnowledgeCorpusAdminService::backendNotReadyText());
        if (failureText)
            *failureText = KnowledgeCorpusAdminService::backendNotReadyText();
        co_return false;
    }
    // A folder's documents are counted only once the backend has looked inside it.
    if (confirming)
        m_library.setStatusMessage(knowledgeFolderPathCount(paths) > 0
                                       ? KnowledgeLibraryViewModel::tr("Adding…", "Knowledge digest progress")
                                       : addingDocumentsText(paths.size(), label));
    KnowledgeCorpusAdminClient::Endpoint endpoint;
    endpoint.baseURL = credentials->baseURL;
    endpoint.authToken = credentials->authToken;
    const FolderActionResult<AddDocumentsResult> result =
        co_await token.task(KnowledgeCorpusAdminClient::addSources(token, endpoint, slug, paths, confirming));
    const AddDocumentsResult* added = result.value();
    if (!added) {
        const QString failure = result.failureText();
        if (confirming && failure.contains(QStringLiteral("wait for adding"), Qt::CaseInsensitive))
            co_return true;
        m_library.setStatusMessage(failure);
        if (failureText)
            *failureText = failure;
        co_return false;
    }
    if (accepted)
        *accepted = true;
    // The backend may file the add elsewhere: a folder added to Unfiled becomes a folder of its own.
    // Unfiled itself may come into being with this add; either way it is named as the list names it.
    const QString requested = slug.trimmed();
    const QString folder = added->slug.trimmed().isEmpty() ? requested : added->slug.trimmed();
    const QList<KnowledgeCorpusRow> listed = m_library.corpora();
    const bool known = std::any_of(listed.cbegin(), listed.cend(),
                                   [&folder](const KnowledgeCorpusRow& row) { return row.slug == folder; });
    if (folder != requested || !known) {
        co_await token.task(m_library.loadCorpora(token, true));
        label = m_library.folderLabel(folder);
    }

    // Consent is only ever offered for paths the user chose for this add.
    QStringList outside;
    QList<AddSkip> otherSkips;
    for (const AddSkip& skip : added->skipped) {
        const QString path = skip.path.trimmed();
        if (isOutsideWorkspaceSkip(skip)) {
            if (!path.isEmpty() && paths.contains(path))
                outside.append(path);
        } else {
            otherSkips.append(skip);
        }
    }
    if (confirming) {
        setOutsideWorkspaceOffer(std::nullopt);
        releaseScopedURLs();
    } else if (!outside.isEmpty()) {
        setOutsideWorkspaceOffer(KnowledgeOutsideWorkspaceOffer{folder, label, outside});
    }

    QString status;
    if (added->added > 0)
        status = addingDocumentsText(added->added, label);
    if (!otherSkips.isEmpty()) {
        QStringList entries;
        for (const AddSkip& skip : otherSkips.mid(0, kAddSkipsShown)) {
            QString name = QFileInfo(skip.path).fileName();
            if (name.isEmpty())
                name = skip.path;
            entries.append(name + QStringLiteral(": ") + skip.reason);
        }
        if (!status.isEmpty())
            status += QLatin1Char(' ');
        status += QString::number(otherSkips.size()) + QStringLiteral(" skipped. ") + entries.join(QStringLiteral("; "));
    }
    if (status.isEmpty() && !confirming && !outside.isEmpty() && added->added == 0)
        m_library.setStatusMessage(QString());
    else if (status.isEmpty())
        m_library.setStatusMessage(QStringLiteral("Nothing was added to “") + label + QStringLiteral("”."));
    else
        m_library.setStatusMessage(status);
    if (added->added > 0)
        m_addingStatusBySlug.insert(folder, status);
    if (added->status == u"running")
        m_library.jobs()->setRunningStatus(folder, KnowledgeLibraryViewModel::tr("Adding…", "Knowledge digest progress"), std::nullopt, std::nullopt,
                         QStringLiteral("digest"));
    const bool libraryWasEmpty = m_library.corpora().isEmpty();
    // The list is read again before the folder is selected: Unfiled, named by an add that filed
    // nothing yet, is not listed, and a reload after would drop it from the selection and take
    // the page asking about the add away, the keys with it, until it is selected again.
    co_await token.task(m_library.loadCorpora(token, true));
    resetAddSheetAfterStart(folder, libraryWasEmpty);
    co_await token.task(m_library.selectFolder(token, folder));
    m_library.setFolderExpanded(folder, true);
    if (m_library.selectedFolderIsEmpty())
        m_library.reader()->clearReader();
    else
        co_await token.task(m_library.reader()->openSynthesis(token, folder, std::nullopt, true, 0));
    co_await token.task(m_library.refreshFolderStatus(token, folder));
    co_await token.task(m_library.searchSetup()->checkStaleness(token, folder, false));
    co_await token.task(m_library.searchSetup()->refreshEmbeddingReindexStatus(token));
    co_return false;
}

QCoro::Task<> KnowledgeLibraryAdding::addDroppedFilesToFolder(CancelToken token, QString slug, QStringList paths)
{
    const QString label = m_library.folderLabel(slug);
    co_await token.task(runAdminOperation(token, slug, paths, label, false));
    if (!m_outsideWorkspaceOffer)
        releaseScopedURLs();
}

QCoro::Task<> KnowledgeLibraryAdding::executeAddRoute(CancelToken token, KnowledgeAddPlanner::Route route,
                                                       bool allowOutside)
{
    const QString gapID = m_addGapResolveId;
    setIsSubmittingDigest(true);
    // An offer being answered stays in view, its buttons off, until the answer is known.
    if (!allowOutside)
        clearAddSheetNotice();
    bool succeeded = false;
    QString failure;
    if (const auto* digest = std::get_if<KnowledgeAddPlanner::DigestRoute>(&route)) {
        const QString path = digest->path;
        const QString label = digest->label;
        succeeded = co_await token.task(submitDigest(token, path, label, allowOutside, &failure));
    } else if (const auto* create = std::get_if<KnowledgeAddPlanner::CreateFolderThenAddRoute>(&route)) {
        const QString label = create->label;
        const QStringList paths = create->paths;
        const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
            co_await token.task(m_library.adminCredentials(token));
        if (!credentials) {
            failure = KnowledgeCorpusAdminService::backendNotReadyText();
            m_library.setStatusMessage(failure);
        } else {
            KnowledgeCorpusAdminClient::Endpoint endpoint;
            endpoint.baseURL = credentials->baseURL;
            endpoint.authToken = credentials->authToken;
            const FolderActionResult<CreatedFolder> created =
                co_await token.task(KnowledgeCorpusAdminClient::createFolder(token, endpoint, label));
            if (const CreatedFolder* folder = created.value()) {
                const QString slug = folder->slug;
                const QString createdLabel = folder->label;
                co_await token.task(runAdminOperation(token, slug, paths, createdLabel, false, &succeeded, &failure));
            } else {
                failure = created.failureText();
                m_library.setStatusMessage(failure);
            }
        }
    } else if (const auto* existing = std::get_if<KnowledgeAddPlanner::AddToExistingRoute>(&route)) {
        const QString slug = existing->slug;
        const QStringList paths = existing->paths;
        const QString label = m_library.folderLabel(slug);
        co_await token.task(runAdminOperation(token, slug, paths, label, false, &succeeded, &failure));
    }
    // Said where the user is looking: the status line is behind a sheet that stays open.
    if (!succeeded && !failure.isEmpty() && m_showAddSheet) {
        setAddSheetOutsideOffer(std::nullopt);
        setAddSheetFailure(failure);
    }
    // A gap counts as answered only once its documents were accepted.
    if (succeeded && !gapID.isEmpty()) {
        co_await token.task(m_library.gaps()->resolveGap(token, gapID));
        co_await token.task(m_library.gaps()->loadKnowledgeGaps(token));
    }
    finishAddSubmission();
}

QCoro::Task<> KnowledgeLibraryAdding::confirmAddSheetOutsideOffer(CancelToken token)
{
    if (!m_addSheetOutsideOffer || m_addSheetOutsideOffer->paths.isEmpty() || m_isSubmittingDigest)
        co_return;
    const KnowledgeOutsideWorkspaceOffer offer = *m_addSheetOutsideOffer;
    // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
    const KnowledgeAddPlanner::Route route = KnowledgeAddPlanner::DigestRoute{offer.paths.first(), offer.folderLabel};
    co_await token.task(executeAddRoute(token, route, true));
}

QCoro::Task<> KnowledgeLibraryAdding::confirmOutsideWorkspaceOffer(CancelToken token)
{
    if (!m_outsideWorkspaceOffer)
        co_return;
    const KnowledgeOutsideWorkspaceOffer offer = *m_outsideWorkspaceOffer;
    setOutsideWorkspaceConfirmBusy(true);
    for (int attempt = 1;; ++attempt) {
        const bool retry = co_await token.task(
            runAdminOperation(token, offer.folderSlug, offer.paths, offer.folderLabel, true));
        if (!retry)
            break;
        co_await token.sleep(m_confirmRetryPause);
        if (attempt == kOutsideWorkspaceConfirmAttempts) {
            m_library.setStatusMessage(QStringLiteral("Wait for adding to finish, then click Add again."));
            break;
        }
    }
    setOutsideWorkspaceConfirmBusy(false);
}
