#include "knowledge/KnowledgeLibraryJobs.h"

#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QJsonDocument>
#include <QJsonObject>

KnowledgeLibraryJobs::KnowledgeLibraryJobs(KnowledgeLibraryViewModel& library)
    : m_library(library)
    , m_backend(library.backendLink())
{
}

KnowledgeLibraryJobs::~KnowledgeLibraryJobs() = default;

std::function<void(const QString&, const QString&, bool, bool)>& KnowledgeLibraryJobs::digestCompleteNotifier()
{
    static std::function<void(const QString&, const QString&, bool, bool)> notifier;
    return notifier;
}

KnowledgeFolderPhase KnowledgeLibraryJobs::folderPhase(const KnowledgeCorpusRow& row) const
{
    const bool pausing = m_pausingCorpusSlugs.contains(row.slug);
    std::optional<QString> kind;
    const auto found = m_knowledgeJobKinds.constFind(row.slug);
    if (found != m_knowledgeJobKinds.cend())
        kind = *found;
    const bool upgrading = kind.value_or(QStringLiteral("digest")) == u"summary_upgrade" && m_runningStatus.contains(row.slug);
    return knowledgeFolderPhase(row, pausing, kind, upgrading);
}

std::optional<QString> KnowledgeLibraryJobs::progressLabel(const QString& slug) const
{
    const QString running = m_runningStatus.value(slug);
    if (!running.isEmpty())
        return running;
    for (const KnowledgeCorpusRow& row : m_library.corpora()) {
        if (row.slug == slug) {
            if (row.digestStatus.toLower() == u"running")
                return KnowledgeLibraryViewModel::tr("Adding…", "Knowledge digest progress");
            break;
        }
    }
    return std::nullopt;
}

std::optional<QString> KnowledgeLibraryJobs::currentFileLabel(const QString& slug) const
{
    const QString file = m_runningCurrentFile.value(slug).trimmed();
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

bool KnowledgeLibraryJobs::isSelectedFolderPausing() const
{
    return m_library.selectedSlug() && m_pausingCorpusSlugs.contains(*m_library.selectedSlug());
}

QCoro::Task<> KnowledgeLibraryJobs::pauseFolder(CancelToken token)
{
    if (!m_library.selectedSlug())
        co_return;
    const QString slug = *m_library.selectedSlug();
    KnowledgeSlugSet pausing = m_pausingCorpusSlugs;
    pausing.insert(slug);
    setPausingCorpusSlugs(pausing);
    m_library.setStatusMessage(QStringLiteral("Pausing…"));
    const QString path = m_library.folderPath(slug, QStringLiteral("pause"));
    const QJsonObject empty;
    const std::optional<QByteArray> reply =
        co_await token.task(m_library.postKnowledgeJSON(token, path, empty, KnowledgeStatusProperty::statusMessage));
    if (!reply) {
        KnowledgeSlugSet remaining = m_pausingCorpusSlugs;
        remaining.remove(slug);
        setPausingCorpusSlugs(remaining);
        co_return;
    }
    const QJsonDocument parsed = QJsonDocument::fromJson(*reply);
    QString message;
    if (parsed.isObject() && parsed.object().value(QStringLiteral("ok")) == QJsonValue(true)) {
        message = parsed.object().value(QStringLiteral("message")).toString();
        if (message.isEmpty())
            message = QStringLiteral("Pausing…");
    } else {
        KnowledgeSlugSet remaining = m_pausingCorpusSlugs;
        remaining.remove(slug);
        setPausingCorpusSlugs(remaining);
        message = backendErrorMessage(*reply, 200);
    }
    m_library.setStatusMessage(message);
    co_await token.task(m_library.loadCorpora(token, true));
    startStatusPolling();
}

bool KnowledgeLibraryJobs::selectedFolderIsResumable() const
{
    if (!m_library.selectedSlug())
        return false;
    for (const KnowledgeCorpusRow& row : m_library.corpora()) {
        if (row.slug == *m_library.selectedSlug())
            return row.digestStatus.toLower() != u"running" && row.resumable;
    }
    return false;
}

QCoro::Task<> KnowledgeLibraryJobs::resumeFolder(CancelToken token)
{
    if (!m_library.selectedSlug())
        co_return;
    const QString slug = *m_library.selectedSlug();
    const QString continuing = QStringLiteral("Continuing… already-added parts will be skipped.");
    m_library.setStatusMessage(continuing);
    const QString path = m_library.folderPath(slug, QStringLiteral("refresh"));
    const QJsonObject empty;
    const std::optional<QByteArray> reply =
        co_await token.task(m_library.postKnowledgeJSON(token, path, empty, KnowledgeStatusProperty::statusMessage));
    if (!reply)
        co_return;
    const QJsonDocument parsed = QJsonDocument::fromJson(*reply);
    if (parsed.isObject() && parsed.object().value(QStringLiteral("ok")) == QJsonValue(true))
        m_library.setStatusMessage(continuing);
    else
        m_library.setStatusMessage(backendErrorMessage(*reply, 200));
    co_await token.task(m_library.loadCorpora(token, true));
    startStatusPolling();
}
