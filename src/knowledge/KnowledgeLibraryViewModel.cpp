#include "knowledge/KnowledgeLibraryViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/KavoNotifications.h"
#include "knowledge/KnowledgeLibraryAdding.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryGaps.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeOriginalLoader.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

#include <algorithm>

namespace {

const QString kExpandedFoldersKey = QStringLiteral("kavo_knowledge_expanded_folders_v1");

// The stored expanded folders: a string array, else none.
KnowledgeSlugSet storedExpandedFolderSlugs()
{
    const QVariant stored = UserDefaults::standard().value(kExpandedFoldersKey);
    KnowledgeSlugSet slugs;
    if (stored.typeId() == QMetaType::QStringList) {
        for (const QString& slug : stored.toStringList())
            slugs.insert(slug);
        return slugs;
    }
    if (stored.typeId() != QMetaType::QVariantList)
        return slugs;
    for (const QVariant& item : stored.toList()) {
        if (item.typeId() != QMetaType::QString)
            return {};
        slugs.insert(item.toString());
    }
    return slugs;
}

} // namespace

KnowledgeLibraryViewModel::KnowledgeLibraryViewModel(QObject* parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
    , m_originalLoader(new KnowledgeOriginalLoader(this))
    , m_graph(std::make_unique<KnowledgeLibraryGraph>(*this))
    , m_jobs(std::make_unique<KnowledgeLibraryJobs>(*this))
    , m_maintenance(std::make_unique<KnowledgeLibraryMaintenance>(*this))
    , m_connections(std::make_unique<KnowledgeLibraryConnections>(*this))
    , m_gaps(std::make_unique<KnowledgeLibraryGaps>(*this))
    , m_searchSetup(std::make_unique<KnowledgeLibrarySearchSetup>(*this))
    , m_search(std::make_unique<KnowledgeLibrarySearch>(*this))
    , m_reader(std::make_unique<KnowledgeLibraryReader>(*this))
    , m_adding(std::make_unique<KnowledgeLibraryAdding>(*this))
{
    m_expandedFolderSlugs = storedExpandedFolderSlugs();
    connect(this, &KnowledgeLibraryViewModel::selectionChanged, this,
            &KnowledgeLibraryViewModel::keepShownItemInOutlineSelection);
    // A restore replaced the store the library lives in: a library read from it reads it again.
    Notifications::addObserver(KavoNotification::backendDataReplaced, this, [this](const Notification&) {
        if (backend() && m_corporaLoadState.kind() != CorporaLoadState::Kind::idle)
            startOperation([this](CancelToken token) { return bootstrap(token); });
    });
}

// The owned tasks (declared last) are cancelled first, before the state they write goes away.
KnowledgeLibraryViewModel::~KnowledgeLibraryViewModel() = default;

void KnowledgeLibraryViewModel::setBackend(PythonBackend* backend)
{
    setBackend(endpointOf(backend));
}

void KnowledgeLibraryViewModel::setWorkspaceForeground(bool foreground)
{
    if (m_isWorkspaceForeground && !foreground) {
        m_jobs->stopDigestStream();
        m_searchSetup->stopStalenessSweep();
    }
    m_isWorkspaceForeground = foreground;
}

void KnowledgeLibraryViewModel::setPendingOpenRequest(const std::optional<QString>& corpusLabel,
                                                      const std::optional<QString>& sourceID,
                                                      const std::optional<qint64>& page)
{
    m_pendingCorpusLabel = corpusLabel;
    m_pendingOpenSourceID = sourceID;
    m_pendingOpenPage = page;
}

void KnowledgeLibraryViewModel::startOperation(std::function<QCoro::Task<>(CancelToken)> operation)
{
    std::erase_if(m_operations, [](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    auto& task = m_operations.emplace_back(std::make_unique<OwnedTask>());
    task->start([operation = std::move(operation)](CancelToken token) -> QCoro::Task<> {
        co_await token.task(operation(token));
    });
}

QCoro::Task<> KnowledgeLibraryViewModel::bootstrap(CancelToken token)
{
    co_await token.task(loadCorpora(token, true));
    if (m_corporaLoadState.kind() != CorporaLoadState::Kind::loaded)
        co_return;
    co_await token.task(loadTopics(token));
    co_await token.task(m_gaps->loadKnowledgeGaps(token));

    const std::optional<QString> selected = m_selectedSlug;
    const bool selectionListed = selected && std::any_of(m_corpora.cbegin(), m_corpora.cend(),
        [&selected](const KnowledgeCorpusRow& row) { return row.slug == *selected; });
    if (selectionListed) {
        co_await token.task(loadCatalog(token, *selected));
        if (m_pendingOpenSourceID) {
            co_await token.task(openPendingSource(token));
        } else if (m_selectedSourceID) {
            const QString sourceID = *m_selectedSourceID;
            co_await token.task(m_reader->selectDocument(token, *selected, sourceID, 0, false, 0, true));
        } else {
            co_await token.task(m_reader->openSynthesis(token, *selected, std::nullopt, true, 0));
        }
    }
    co_await token.task(loadExpandedFolderCatalogs(token));
    if (m_search->unifiedSearchPanelPinned() && !m_search->searchQuery().trimmed().isEmpty())
        co_await token.task(m_search->runSearch(token, false));
}

QCoro::Task<> KnowledgeLibraryViewModel::openPendingSource(CancelToken token)
{
    const QString id = m_pendingOpenSourceID.value_or(QString()).trimmed();
    const std::optional<qint64> page = m_pendingOpenPage;
    m_pendingOpenSourceID.reset();
    m_pendingOpenPage.reset();
    if (id.isEmpty())
        co_return;
    const QString folder = m_selectedSlug.value_or(QString()).trimmed();
    if (folder.isEmpty())
        co_return;
    if (id.toLower() == u"synthesis") {
        co_await token.task(m_reader->openSynthesis(token, folder, std::nullopt, true, 0));
        co_return;
    }
    co_await token.task(loadCatalog(token, folder));
    QString documentID = id;
    for (const KnowledgeSourceRow& row : std::as_const(m_catalogSources)) {
        if (row.slug == id || row.filename == id) {
            documentID = row.slug;
            break;
        }
    }
    co_await token.task(m_reader->selectDocument(token, folder, documentID, 0, false, page.value_or(0), !page.has_value()));
}

QCoro::Task<> KnowledgeLibraryViewModel::loadExpandedFolderCatalogs(CancelToken token)
{
    // Cached catalogs stay; the navigator shows the documents of every expanded folder.
    const QList<QString> slugs = m_expandedFolderSlugs.values();
    for (const QString& slug : slugs)
        co_await token.task(ensureFolderCatalog(token, slug));
}

BackendEndpoint* KnowledgeLibraryViewModel::backend() const
{
    return m_backend;
}

void KnowledgeLibraryViewModel::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
}
