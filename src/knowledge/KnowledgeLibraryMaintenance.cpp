#include "knowledge/KnowledgeLibraryMaintenance.h"

#include "app/BackendURL.h"
#include "knowledge/KnowledgeCorpusAdminClient.h"
#include "knowledge/KnowledgeCorpusAdminService.h"
#include "knowledge/KnowledgeJsonValues.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeLiveDocument.h"
#include "knowledge/KnowledgeOriginalLoader.h"
#include "knowledge/KnowledgeRequestFailure.h"
#include "platform/FileReveal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const QString kSummaryCodeRevision = QStringLiteral("2026-06-05b");

QString knowledgeWorkspaceDirectory(const QString& slug)
{
    return QDir::homePath() + QStringLiteral("/.kavo/workspace/knowledge/") + slug.trimmed();
}

} // namespace

KnowledgeLibraryMaintenance::KnowledgeLibraryMaintenance(KnowledgeLibraryViewModel& library)
    : m_library(library)
{
}

KnowledgeLibraryMaintenance::~KnowledgeLibraryMaintenance() = default;

bool KnowledgeLibraryMaintenance::selectedFolderDigestIsPartial() const
{
    if (!m_library.selectedSlug())
        return false;
    for (const KnowledgeCorpusRow& row : m_library.corpora()) {
        if (row.slug == *m_library.selectedSlug())
            return row.digestStatus.toLower() == u"partial";
    }
    return false;
}

bool KnowledgeLibraryMaintenance::isBackendSummaryRevOutdated() const
{
    const QString rev = m_summaryUpgradeBackendRev.trimmed();
    return rev.isEmpty() || rev != kSummaryCodeRevision;
}

std::optional<QUrl> KnowledgeLibraryMaintenance::liveDocumentFileURL() const
{
    const std::optional<KnowledgeSourceRow> row = m_library.selectedSourceRow();
    if (!row)
        return std::nullopt;
    const KnowledgeLiveDocument::OpenTarget target = KnowledgeLiveDocument::openTarget(row->localPath);
    if (target.kind != KnowledgeLiveDocument::OpenTarget::Kind::open)
        return std::nullopt;
    return target.url;
}

std::optional<QUrl> KnowledgeLibraryMaintenance::exportableFileURL() const
{
    if (const std::optional<QUrl>& preview = m_library.originalLoader()->previewURL(); preview && preview->isLocalFile()) {
        const QFileInfo info(preview->toLocalFile());
        if (info.isFile() && info.isReadable())
            return preview;
    }
    return liveDocumentFileURL();
}

bool KnowledgeLibraryMaintenance::hasLiveDocumentFile() const
{
    return liveDocumentFileURL().has_value();
}

bool KnowledgeLibraryMaintenance::hasExportableFile() const
{
    return exportableFileURL().has_value();
}

bool KnowledgeLibraryMaintenance::saveExportedCopy(const QString& source, const QString& destination)
{
    const QFileInfo from(source);
    const QFileInfo to(destination);
    // Saving over the source would truncate it before it is read.
    if (to.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        return false;
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(1 << 20);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            return false;
        if (output.write(chunk) != chunk.size())
            return false;
    }
    return output.commit();
}

QCoro::Task<> KnowledgeLibraryMaintenance::saveCopyOfSelectedDocument(CancelToken token, KnowledgeExportLocationPicker picker)
{
    const std::optional<QUrl> url = exportableFileURL();
    if (!url) {
        m_library.setStatusMessage(QStringLiteral("There's no file to export yet."));
        co_return;
    }
    const QString source = url->toLocalFile();
    const QString proposed = QFileInfo(source).fileName();
    std::optional<QString> destination;
    if (picker)
        destination = co_await token.task(picker(token, proposed));
    else
        destination = co_await token.task(KnowledgeCorpusAdminClient::chooseExportLocation(token, proposed));
    if (!destination || destination->isEmpty())
        co_return;
    if (saveExportedCopy(source, *destination))
        m_library.setStatusMessage(QStringLiteral("Saved a copy to ") + QFileInfo(*destination).fileName() + QStringLiteral("."));
    else
        m_library.setStatusMessage(QStringLiteral("Couldn't save a copy."));
}

QCoro::Task<std::optional<QByteArray>> KnowledgeLibraryMaintenance::runSourceCleanup(CancelToken token, QString slug,
                                                                                   QString sourceID)
{
    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(m_library.adminCredentials(token));
    if (!credentials) {
        m_library.setStatusMessage(KnowledgeCorpusAdminService::backendNotReadyText());
        co_return std::nullopt;
    }
    if (!isSafePathID(slug) || !isSafePathID(sourceID)) {
        m_library.setStatusMessage(QStringLiteral("Could not run automatic cleanup."));
        co_return std::nullopt;
    }
    KnowledgeCorpusAdminClient::Endpoint endpoint;
    endpoint.baseURL = credentials->baseURL;
    endpoint.authToken = credentials->authToken;
    const QString path = QStringLiteral("/knowledge/") + slug + QStringLiteral("/source/") + sourceID
        + QStringLiteral("/main_cleanup");
    const QJsonObject empty;
    const FolderActionResult<KnowledgeAdminReply> sent =
        co_await token.task(KnowledgeCorpusAdminClient::send(token, endpoint, path, "POST", empty));
    const KnowledgeAdminReply* reply = sent.value();
    if (!reply) {
        m_library.setStatusMessage(sent.failureText());
        co_return std::nullopt;
    }
    if (reply->status >= 200 && reply->status <= 299)
        co_return reply->body;
    if (reply->status == 429)
        m_library.setStatusMessage(QStringLiteral("Cleanup is busy — try again in a moment."));
    else
        m_library.setStatusMessage(backendErrorMessage(reply->body, reply->status));
    co_return std::nullopt;
}

QCoro::Task<> KnowledgeLibraryMaintenance::runAutomaticCleanup(CancelToken token)
{
    if (!m_library.selectedSlug() || !m_library.selectedSourceID())
        co_return;
    if (m_library.reader()->readerTab() != KnowledgeReaderTab::reading && m_library.reader()->readerTab() != KnowledgeReaderTab::source)
        co_return;
    const QString slug = *m_library.selectedSlug();
    const QString document = *m_library.selectedSourceID();
    m_library.reader()->setMainModelCleanupInProgress(true);
    m_library.setStatusMessage(QStringLiteral("Cleaning up this document automatically…"));
    const std::optional<QByteArray> reply = co_await token.task(runSourceCleanup(token, slug, document));
    if (!reply) {
        const QString shown = m_library.statusMessage();
        if (!shown.contains(QStringLiteral("Could not")) && !shown.contains(QStringLiteral("busy")))
            m_library.setStatusMessage(QStringLiteral("Could not run automatic cleanup."));
        m_library.reader()->setMainModelCleanupInProgress(false);
        co_return;
    }
    const QJsonDocument parsed = QJsonDocument::fromJson(*reply);
    const QJsonObject object = parsed.object();
    if (parsed.isObject() && object.value(QStringLiteral("ok")) == QJsonValue(true)) {
        QString message = object.value(QStringLiteral("message")).toString();
        if (message.isEmpty())
            message = QStringLiteral("Document cleaned up automatically.");
        m_library.setStatusMessage(message);
        co_await token.task(m_library.reader()->selectDocument(token, slug, document, 0, m_library.reader()->readerStudiedNotes(), 0, true));
        m_library.reader()->setMainModelCleanupInProgress(false);
        co_return;
    }
    QString error = object.value(QStringLiteral("error")).toString();
    if (error.isEmpty())
        error = backendErrorMessage(*reply, 400);
    m_library.setStatusMessage(error);
    m_library.reader()->setMainModelCleanupInProgress(false);
}

QCoro::Task<> KnowledgeLibraryMaintenance::upgradeSummaries(CancelToken token)
{
    if (!m_library.selectedSlug())
        co_return;
    const QString slug = *m_library.selectedSlug();
    const QString running = KnowledgeLibraryViewModel::tr("Regenerating summaries…", "Knowledge Library summary upgrade started");
    m_library.jobs()->setRunningStatus(slug, running, std::nullopt, std::nullopt, QStringLiteral("summary_upgrade"));
    m_library.setStatusMessage(running);
    const QString path = m_library.folderPath(slug, QStringLiteral("upgrade_summaries"));
    const QJsonObject empty;
    const std::optional<QByteArray> reply =
        co_await token.task(m_library.postKnowledgeJSON(token, path, empty, KnowledgeStatusProperty::statusMessage));
    if (!reply) {
        m_library.jobs()->clearRunningStatus(slug);
        co_return;
    }
    const QJsonDocument parsed = QJsonDocument::fromJson(*reply);
    const QJsonObject object = parsed.object();
    if (parsed.isObject() && object.value(QStringLiteral("ok")) == QJsonValue(true)) {
        const QString message = object.value(QStringLiteral("message")).toString().trimmed();
        if (!message.isEmpty())
            m_library.setStatusMessage(message);
        if (object.value(QStringLiteral("status")).toString().toLower() != u"running")
            m_library.jobs()->clearRunningStatus(slug);
    } else {
        m_library.jobs()->clearRunningStatus(slug);
        m_library.setStatusMessage(backendErrorMessage(*reply, 200));
    }
    co_await token.task(m_library.loadCorpora(token, true));
    m_library.jobs()->startStatusPolling();
}

QCoro::Task<> KnowledgeLibraryMaintenance::rebuildConnections(CancelToken token)
{
    if (!m_library.selectedSlug()) {
        m_library.replaceStatusText(QStringLiteral("Select a folder to rebuild connections."));
        co_return;
    }
    const QString path = m_library.folderPath(*m_library.selectedSlug(), QStringLiteral("connections/rebuild"));
    const QJsonObject empty;
    const std::optional<QByteArray> reply =
        co_await token.task(m_library.postKnowledgeJSON(token, path, empty, KnowledgeStatusProperty::statusMessage));
    QJsonDocument parsed;
    if (reply)
        parsed = QJsonDocument::fromJson(*reply);
    const QJsonObject object = parsed.object();
    if (!reply || !parsed.isObject() || object.value(QStringLiteral("ok")) != QJsonValue(true)) {
        if (reply || m_library.statusMessage().isEmpty())
            m_library.replaceStatusText(QStringLiteral("Connections rebuild failed."));
        co_return;
    }
    const qint64 themes = knowledgeJSONInt(object.value(QStringLiteral("theme_count"))).value_or(0);
    const qint64 links = knowledgeJSONInt(object.value(QStringLiteral("edge_count"))).value_or(0);
    QString message = QStringLiteral("Connections rebuilt (") + QString::number(themes) + QStringLiteral(" themes, ")
        + QString::number(links) + QStringLiteral(" links)");
    if (object.value(QStringLiteral("graph_ok")) == QJsonValue(false))
        message += QStringLiteral(" but concept graph sync failed.");
    else
        message += QStringLiteral(".");
    m_library.setStatusMessage(message);
    m_library.connections()->clearConnectionsThemeLists();
    co_await token.task(m_library.connections()->loadConnections(token));
    if (!m_library.connections()->connectionsSelectedSourceKey() || !m_library.connections()->connectionsThemeDetail() || !m_library.connections()->connectionsThemeDetail()->sources)
        co_return;
    const QString key = *m_library.connections()->connectionsSelectedSourceKey();
    const QList<KnowledgeConnectionSource> sources = *m_library.connections()->connectionsThemeDetail()->sources;
    for (const KnowledgeConnectionSource& source : sources) {
        if (source.id() != key)
            continue;
        if (source.connectionExcerpt)
            m_library.connections()->setConnectionsSourceConnectionExcerpt(*source.connectionExcerpt);
        m_library.connections()->updateConnectionsHighlightTerms(source);
        const KnowledgeConnectionSource chosen = source;
        co_await token.task(m_library.connections()->loadConnectionsSourceSummary(token, chosen));
        break;
    }
}

QCoro::Task<> KnowledgeLibraryMaintenance::setStoreOriginals(CancelToken token)
{
    if (!m_library.selectedSlug())
        co_return;
    m_library.setStatusMessage(QStringLiteral("Storing originals…"));
    const QString path = m_library.folderPath(*m_library.selectedSlug(), QStringLiteral("store_originals"));
    const QJsonObject empty;
    const std::optional<QByteArray> reply =
        co_await token.task(m_library.postKnowledgeJSON(token, path, empty, KnowledgeStatusProperty::statusMessage));
    if (!reply) {
        m_library.setStatusMessage(QStringLiteral("Could not store originals."));
        co_return;
    }
    const QJsonDocument parsed = QJsonDocument::fromJson(*reply);
    const QJsonObject object = parsed.object();
    QString message = object.value(QStringLiteral("message")).toString().trimmed();
    if (!parsed.isObject())
        message = backendErrorMessage(*reply, 200);
    else if (message.isEmpty() && object.value(QStringLiteral("ok")) == QJsonValue(true))
        message = QStringLiteral("Originals stored.");
    else if (message.isEmpty())
        message = backendErrorMessage(*reply, 200);
    m_library.setStatusMessage(message);
    co_await token.task(m_library.loadCorpora(token, true));
}

QCoro::Task<> KnowledgeLibraryMaintenance::exportLibraryArchive(CancelToken token, KnowledgeExportLocationPicker picker)
{
    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(m_library.adminCredentials(token));
    if (!credentials) {
        m_library.setStatusMessage(KnowledgeCorpusAdminService::backendNotReadyText());
        co_return;
    }
    m_library.setStatusMessage(KnowledgeCorpusAdminService::exportPreparingText());
    KnowledgeCorpusAdminClient::Endpoint endpoint;
    endpoint.baseURL = credentials->baseURL;
    endpoint.authToken = credentials->authToken;
    const ExportOutcome outcome = co_await token.task(KnowledgeCorpusAdminClient::exportLibrary(token, endpoint, picker));
    switch (outcome.kind) {
    case ExportOutcome::Kind::saved:
        m_library.setStatusMessage(KnowledgeCorpusAdminService::exportSucceededText());
        break;
    case ExportOutcome::Kind::cancelled:
        // The "Preparing export…" line goes at once, pin and all.
        m_library.setStatusMessage(QString());
        break;
    case ExportOutcome::Kind::failed:
        m_library.setStatusMessage(outcome.failureText);
        break;
    }
}

void KnowledgeLibraryMaintenance::showCompiledNotesInFinder(const QString& slug)
{
    const QString folder = slug.trimmed();
    // Only a folder of the library itself is ever revealed.
    if (folder.isEmpty() || !isSafePathID(folder))
        return;
    const QString directory = knowledgeWorkspaceDirectory(folder);
    const QString notes = directory + QStringLiteral("/synthesis.md");
    if (QFileInfo(notes).isFile())
        FileReveal::reveal(notes);
    else if (QFileInfo(directory).isDir())
        FileReveal::reveal(directory);
    else
        m_library.setStatusMessage(QStringLiteral("No compiled notes found for this library yet."));
}
