#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryReader.h"

#include "app/BackendURL.h"
#include "knowledge/KnowledgeCorpusAdminClient.h"
#include "knowledge/KnowledgeCorpusAdminService.h"
#include "knowledge/KnowledgeJsonValues.h"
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

bool KnowledgeLibraryViewModel::selectedFolderDigestIsPartial() const
{
    if (!m_selectedSlug)
        return false;
    for (const KnowledgeCorpusRow& row : m_corpora) {
        if (row.slug == *m_selectedSlug)
            return row.digestStatus.toLower() == u"partial";
    }
    return false;
}

bool KnowledgeLibraryViewModel::isBackendSummaryRevOutdated() const
{
    const QString rev = m_summaryUpgradeBackendRev.trimmed();
    return rev.isEmpty() || rev != kSummaryCodeRevision;
}

std::optional<QUrl> KnowledgeLibraryViewModel::liveDocumentFileURL() const
{
    const std::optional<KnowledgeSourceRow> row = selectedSourceRow();
    if (!row)
        return std::nullopt;
    const KnowledgeLiveDocument::OpenTarget target = KnowledgeLiveDocument::openTarget(row->localPath);
    if (target.kind != KnowledgeLiveDocument::OpenTarget::Kind::open)
        return std::nullopt;
    return target.url;
}

std::optional<QUrl> KnowledgeLibraryViewModel::exportableFileURL() const
{
    if (const std::optional<QUrl>& preview = m_originalLoader->previewURL(); preview && preview->isLocalFile()) {
        const QFileInfo info(preview->toLocalFile());
        if (info.isFile() && info.isReadable())
            return preview;
    }
    return liveDocumentFileURL();
}

bool KnowledgeLibraryViewModel::hasLiveDocumentFile() const
{
    return liveDocumentFileURL().has_value();
}

bool KnowledgeLibraryViewModel::hasExportableFile() const
{
    return exportableFileURL().has_value();
}

bool KnowledgeLibraryViewModel::saveExportedCopy(const QString& source, const QString& destination)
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

QCoro::Task<> KnowledgeLibraryViewModel::saveCopyOfSelectedDocument(CancelToken token, KnowledgeExportLocationPicker picker)
{
    const std::optional<QUrl> url = exportableFileURL();
    if (!url) {
        setStatusMessage(QStringLiteral("There's no file to export yet."));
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
        setStatusMessage(QStringLiteral("Saved a copy to ") + QFileInfo(*destination).fileName() + QStringLiteral("."));
    else
        setStatusMessage(QStringLiteral("Couldn't save a copy."));
}

QCoro::Task<std::optional<QByteArray>> KnowledgeLibraryViewModel::runSourceCleanup(CancelToken token, QString slug,
                                                                                   QString sourceID)
{
    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(adminCredentials(token));
    if (!credentials) {
        setStatusMessage(KnowledgeCorpusAdminService::backendNotReadyText());
        co_return std::nullopt;
    }
    if (!isSafePathID(slug) || !isSafePathID(sourceID)) {
        setStatusMessage(QStringLiteral("Could not run automatic cleanup."));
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
        setStatusMessage(sent.failureText());
        co_return std::nullopt;
    }
    if (reply->status >= 200 && reply->status <= 299)
        co_return reply->body;
    if (reply->status == 429)
        setStatusMessage(QStringLiteral("Cleanup is busy — try again in a moment."));
    else
        setStatusMessage(backendErrorMessage(reply->body, reply->status));
    co_return std::nullopt;
}

QCoro::Task<> KnowledgeLibraryViewModel::runAutomaticCleanup(CancelToken token)
{
    if (!m_selectedSlug || !m_selectedSourceID)
        co_return;
    if (m_reader->readerTab() != KnowledgeReaderTab::reading && m_reader->readerTab() != KnowledgeReaderTab::source)
        co_return;
    const QString slug = *m_selectedSlug;
    const QString document = *m_selectedSourceID;
    m_reader->setMainModelCleanupInProgress(true);
    setStatusMessage(QStringLiteral("Cleaning up this document automatically…"));
    const std::optional<QByteArray> reply = co_await token.task(runSourceCleanup(token, slug, document));
    if (!reply) {
        const QString shown = statusMessage();
        if (!shown.contains(QStringLiteral("Could not")) && !shown.contains(QStringLiteral("busy")))
            setStatusMessage(QStringLiteral("Could not run automatic cleanup."));
        m_reader->setMainModelCleanupInProgress(false);
        co_return;
    }
    const QJsonDocument parsed = QJsonDocument::fromJson(*reply);
    const QJsonObject object = parsed.object();
    if (parsed.isObject() && object.value(QStringLiteral("ok")) == QJsonValue(true)) {
        QString message = object.value(QStringLiteral("message")).toString();
        if (message.isEmpty())
            message = QStringLiteral("Document cleaned up automatically.");
        setStatusMessage(message);
        co_await token.task(m_reader->selectDocument(token, slug, document, 0, m_reader->m_readerStudiedNotes, 0, true));
        m_reader->setMainModelCleanupInProgress(false);
        co_return;
    }
    QString error = object.value(QStringLiteral("error")).toString();
    if (error.isEmpty())
        error = backendErrorMessage(*reply, 400);
    setStatusMessage(error);
    m_reader->setMainModelCleanupInProgress(false);
}

QCoro::Task<> KnowledgeLibraryViewModel::upgradeSummaries(CancelToken token)
{
    if (!m_selectedSlug)
        co_return;
    const QString slug = *m_selectedSlug;
    const QString running = tr("Regenerating summaries…", "Knowledge Library summary upgrade started");
    setRunningStatus(slug, running, std::nullopt, std::nullopt, QStringLiteral("summary_upgrade"));
    setStatusMessage(running);
    const QString path = folderPath(slug, QStringLiteral("upgrade_summaries"));
    const QJsonObject empty;
    const std::optional<QByteArray> reply =
        co_await token.task(postKnowledgeJSON(token, path, empty, KnowledgeStatusProperty::statusMessage));
    if (!reply) {
        clearRunningStatus(slug);
        co_return;
    }
    const QJsonDocument parsed = QJsonDocument::fromJson(*reply);
    const QJsonObject object = parsed.object();
    if (parsed.isObject() && object.value(QStringLiteral("ok")) == QJsonValue(true)) {
        const QString message = object.value(QStringLiteral("message")).toString().trimmed();
        if (!message.isEmpty())
            setStatusMessage(message);
        if (object.value(QStringLiteral("status")).toString().toLower() != u"running")
            clearRunningStatus(slug);
    } else {
        clearRunningStatus(slug);
        setStatusMessage(backendErrorMessage(*reply, 200));
    }
    co_await token.task(loadCorpora(token, true));
    startStatusPolling();
}

QCoro::Task<> KnowledgeLibraryViewModel::rebuildConnections(CancelToken token)
{
    if (!m_selectedSlug) {
        assignStatusLine([](KnowledgeStatusLine& line) { line.assign(QStringLiteral("Select a folder to rebuild connections.")); });
        co_return;
    }
    const QString path = folderPath(*m_selectedSlug, QStringLiteral("connections/rebuild"));
    const QJsonObject empty;
    const std::optional<QByteArray> reply =
        co_await token.task(postKnowledgeJSON(token, path, empty, KnowledgeStatusProperty::statusMessage));
    QJsonDocument parsed;
    if (reply)
        parsed = QJsonDocument::fromJson(*reply);
    const QJsonObject object = parsed.object();
    if (!reply || !parsed.isObject() || object.value(QStringLiteral("ok")) != QJsonValue(true)) {
        if (reply || statusMessage().isEmpty())
            assignStatusLine([](KnowledgeStatusLine& line) { line.assign(QStringLiteral("Connections rebuild failed.")); });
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
    setStatusMessage(message);
    m_connections->clearConnectionsThemeLists();
    co_await token.task(m_connections->loadConnections(token));
    if (!m_connections->connectionsSelectedSourceKey() || !m_connections->connectionsThemeDetail() || !m_connections->connectionsThemeDetail()->sources)
        co_return;
    const QString key = *m_connections->connectionsSelectedSourceKey();
    const QList<KnowledgeConnectionSource> sources = *m_connections->connectionsThemeDetail()->sources;
    for (const KnowledgeConnectionSource& source : sources) {
        if (source.id() != key)
            continue;
        if (source.connectionExcerpt)
            m_connections->setConnectionsSourceConnectionExcerpt(*source.connectionExcerpt);
        m_connections->updateConnectionsHighlightTerms(source);
        const KnowledgeConnectionSource chosen = source;
        co_await token.task(m_connections->loadConnectionsSourceSummary(token, chosen));
        break;
    }
}

QCoro::Task<> KnowledgeLibraryViewModel::setStoreOriginals(CancelToken token)
{
    if (!m_selectedSlug)
        co_return;
    setStatusMessage(QStringLiteral("Storing originals…"));
    const QString path = folderPath(*m_selectedSlug, QStringLiteral("store_originals"));
    const QJsonObject empty;
    const std::optional<QByteArray> reply =
        co_await token.task(postKnowledgeJSON(token, path, empty, KnowledgeStatusProperty::statusMessage));
    if (!reply) {
        setStatusMessage(QStringLiteral("Could not store originals."));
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
    setStatusMessage(message);
    co_await token.task(loadCorpora(token, true));
}

QCoro::Task<> KnowledgeLibraryViewModel::exportLibraryArchive(CancelToken token, KnowledgeExportLocationPicker picker)
{
    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(adminCredentials(token));
    if (!credentials) {
        setStatusMessage(KnowledgeCorpusAdminService::backendNotReadyText());
        co_return;
    }
    setStatusMessage(KnowledgeCorpusAdminService::exportPreparingText());
    KnowledgeCorpusAdminClient::Endpoint endpoint;
    endpoint.baseURL = credentials->baseURL;
    endpoint.authToken = credentials->authToken;
    const ExportOutcome outcome = co_await token.task(KnowledgeCorpusAdminClient::exportLibrary(token, endpoint, picker));
    switch (outcome.kind) {
    case ExportOutcome::Kind::saved:
        setStatusMessage(KnowledgeCorpusAdminService::exportSucceededText());
        break;
    case ExportOutcome::Kind::cancelled:
        // The "Preparing export…" line goes at once, pin and all.
        setStatusMessage(QString());
        break;
    case ExportOutcome::Kind::failed:
        setStatusMessage(outcome.failureText);
        break;
    }
}

void KnowledgeLibraryViewModel::showCompiledNotesInFinder(const QString& slug)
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
        setStatusMessage(QStringLiteral("No compiled notes found for this library yet."));
}
