#include "trust/AboutYouViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "trust/AboutYouAuthSession.h"

#include <functional>

namespace {

// Runs one operation to its end; a lock (or the model going away) drops it quietly.
QCoro::Task<> aboutYouGuarded(QCoro::Task<> operation)
{
    try {
        co_await std::move(operation);
    } catch (const TaskCancelled&) {
    }
}

// Whitespace and line breaks trimmed, lower-cased: how a removed line is matched to learned lines.
QString aboutYouFoldedLine(const QString& text)
{
    return text.trimmed().toLower();
}

} // namespace

AboutYouViewModel::AboutYouViewModel(QObject* parent)
    : QObject(parent), m_lastInteraction(AboutYouAuthSession::now())
{
    m_idleTimer.setInterval(kIdleCheckInterval);
    connect(&m_idleTimer, &QTimer::timeout, this, &AboutYouViewModel::checkIdle);
}

AboutYouViewModel::~AboutYouViewModel()
{
    m_epoch.cancel();
}

QString AboutYouViewModel::exclusionMessage(qint64 purgedTotal)
{
    if (purgedTotal < 1)
        return QStringLiteral("Won't come up again.");
    return QStringLiteral("Won't come up again. Also cleared %1 older mention%2.")
        .arg(purgedTotal)
        .arg(purgedTotal == 1 ? QString() : QStringLiteral("s"));
}

// MARK: state

void AboutYouViewModel::noteInteraction()
{
    m_lastInteraction = AboutYouAuthSession::now();
}

void AboutYouViewModel::setRawMarkdown(const QString& text)
{
    noteInteraction();
    if (text == m_rawMarkdown)
        return;
    m_rawMarkdown = text;
    markEdited();
}

void AboutYouViewModel::dismissOverlap(const QString& clusterID)
{
    noteInteraction();
    m_dismissedOverlapIDs.insert(clusterID);
    emit overlapsChanged();
}

void AboutYouViewModel::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void AboutYouViewModel::setError(std::optional<QString> text)
{
    m_errorMessage = std::move(text);
    emit messagesChanged();
}

void AboutYouViewModel::setStatus(std::optional<QString> text)
{
    m_statusMessage = std::move(text);
    emit messagesChanged();
}

void AboutYouViewModel::setDocument(AboutYouDocument document)
{
    m_document = std::move(document);
    markEdited();
    emit documentChanged();
}

void AboutYouViewModel::setRaw(QString text)
{
    m_rawMarkdown = std::move(text);
    markEdited();
    emit rawMarkdownChanged();
}

std::optional<AboutYouClient> AboutYouViewModel::makeClient() const
{
    return AboutYouClient::forEndpoint(m_backend);
}

std::optional<AboutYouViewModel::AboutYouAccess> AboutYouViewModel::access()
{
    std::optional<AboutYouClient> client = makeClient();
    std::optional<QString> ticket = AboutYouAuthSession::shared().currentTicket();
    if (!client || !ticket) {
        lock();
        setError(AboutYouError::locked().userText());
        return std::nullopt;
    }
    return AboutYouAccess{std::move(*client), std::move(*ticket)};
}

void AboutYouViewModel::failWith(const AboutYouError& error)
{
    if (error.isLocked())
        lock();
    setError(error.userText());
}

AboutYouDocument::Section* AboutYouViewModel::findSection(const QUuid& id)
{
    for (AboutYouDocument::Section& section : m_document.sections) {
        if (section.id == id)
            return &section;
    }
    return nullptr;
}

void AboutYouViewModel::removeRecentWhere(const std::function<bool(const AboutYouRecentEntry&)>& matches)
{
    const qsizetype before = m_recent.size();
    m_recent.removeIf(matches);
    if (m_recent.size() != before)
        emit recentChanged();
}

// MARK: lock and unlock

QCoro::Task<> AboutYouViewModel::unlock()
{
    return aboutYouGuarded(doUnlock(m_epoch));
}

QCoro::Task<> AboutYouViewModel::doUnlock(CancelToken token)
{
    std::optional<AboutYouClient> client = makeClient();
    if (!client) {
        setError(AboutYouError::notRunning().userText());
        co_return;
    }
    setPhase(Phase::unlocking);
    QCoro::Task<AboutYouResult<AboutYouDone>> unlocking = AboutYouAuthSession::shared().unlock(token, *client);
    const AboutYouResult<AboutYouDone> result = co_await token.task(std::move(unlocking));
    if (!result.ok()) {
        setPhase(Phase::locked);
        // A cancelled or failed password check says nothing; one that cannot be asked for says so.
        if (result.error().kind == AboutYouError::Kind::authenticationFailed)
            setError(std::nullopt);
        else
            setError(result.error().userText());
        co_return;
    }
    setError(std::nullopt);
    setPhase(Phase::loading);
    co_await token.task(doReload(token));
    startIdleTimer();
}

void AboutYouViewModel::lock()
{
    m_idleTimer.stop();
    // Whatever is still under way belongs to the unlock that ends here.
    m_epoch.cancel();
    m_epoch = CancelToken();
    AboutYouAuthSession::shared().lock(makeClient());
    m_document = AboutYouDocument::empty();
    m_recent.clear();
    m_overlapClusters.clear();
    m_dismissedOverlapIDs.clear();
    m_corrections.clear();
    m_rawMarkdown.clear();
    m_showingRaw = false;
    m_statusMessage.reset();
    markEdited();
    emit documentChanged();
    emit recentChanged();
    emit overlapsChanged();
    emit correctionsChanged();
    emit rawMarkdownChanged();
    emit showingRawChanged();
    emit messagesChanged();
    setPhase(Phase::locked);
}

void AboutYouViewModel::startIdleTimer()
{
    m_idleTimer.stop();
    noteInteraction();
    m_idleTimer.start();
}

void AboutYouViewModel::setIdleCheckInterval(std::chrono::milliseconds interval)
{
    m_idleTimer.setInterval(interval);
}

void AboutYouViewModel::checkIdle()
{
    if (m_phase != Phase::ready)
        return;
    const QDateTime now = AboutYouAuthSession::now();
    const qint64 idleSeconds = m_lastInteraction.secsTo(now);
    const std::optional<QDateTime> expiry = AboutYouAuthSession::shared().expiresAt();
    const bool ticketRunOut = !expiry || !(*expiry > now);
    if (idleSeconds >= kIdleLimit.count() || ticketRunOut)
        lock();
}

// MARK: loading and saving

QCoro::Task<> AboutYouViewModel::reload()
{
    return aboutYouGuarded(doReload(m_epoch));
}

QCoro::Task<> AboutYouViewModel::doReload(CancelToken token)
{
    const std::optional<AboutYouAccess> granted = access();
    if (!granted)
        co_return;
    QCoro::Task<AboutYouResult<AboutYouDocumentReply>> fetching = granted->client.fetchDocument(token, granted->ticket);
    const AboutYouResult<AboutYouDocumentReply> document = co_await token.task(std::move(fetching));
    if (!document.ok()) {
        failWith(document.error());
        if (!document.error().isLocked())
            setPhase(Phase::ready);
        co_return;
    }
    setDocument(AboutYouDocument::parse(document.value().markdown));
    setRaw(document.value().markdown);
    m_corrections = document.value().corrections;
    emit correctionsChanged();

    QCoro::Task<AboutYouResult<QList<AboutYouRecentEntry>>> recentFetch =
        granted->client.fetchRecent(token, granted->ticket, kRecentLimit);
    const AboutYouResult<QList<AboutYouRecentEntry>> recent = co_await token.task(std::move(recentFetch));
    m_recent.clear();
    if (recent.ok())
        m_recent = recent.value();
    emit recentChanged();

    QCoro::Task<AboutYouResult<QList<AboutYouOverlapCluster>>> overlapFetch =
        granted->client.fetchOverlaps(token, granted->ticket, kOverlapLimit);
    const AboutYouResult<QList<AboutYouOverlapCluster>> clusters = co_await token.task(std::move(overlapFetch));
    m_overlapClusters.clear();
    if (clusters.ok())
        m_overlapClusters = clusters.value();
    emit overlapsChanged();
    setPhase(Phase::ready);
}

QCoro::Task<> AboutYouViewModel::save()
{
    return aboutYouGuarded(doSave(m_epoch));
}

QCoro::Task<> AboutYouViewModel::doSave(CancelToken token)
{
    const std::optional<AboutYouAccess> granted = access();
    if (!granted)
        co_return;
    QString text = m_rawMarkdown;
    if (!m_showingRaw)
        text = m_document.markdown();
    const quint64 revision = m_editRevision;
    m_isSaving = true;
    emit savingChanged();
    QCoro::Task<AboutYouResult<std::optional<QString>>> saving = granted->client.saveDocument(token, text, granted->ticket);
    const AboutYouResult<std::optional<QString>> result = co_await token.task(std::move(saving));
    if (!result.ok()) {
        failWith(result.error());
        m_isSaving = false;
        emit savingChanged();
        co_return;
    }
    // Edits made while the save was under way stay on screen; they go out with the next save.
    if (revision == m_editRevision) {
        setDocument(AboutYouDocument::parse(text));
        setRaw(text);
    }
    m_lastSavedAt = AboutYouAuthSession::now();
    setError(std::nullopt);
    m_isSaving = false;
    emit savingChanged();
}

void AboutYouViewModel::toggleRaw()
{
    noteInteraction();
    if (m_showingRaw)
        setDocument(AboutYouDocument::parse(m_rawMarkdown));
    else
        setRaw(m_document.markdown());
    m_showingRaw = !m_showingRaw;
    emit showingRawChanged();
}

// MARK: local edits

void AboutYouViewModel::updateItem(const QUuid& sectionID, int index, const QString& text)
{
    noteInteraction();
    AboutYouDocument::Section* section = findSection(sectionID);
    if (!section || index < 0 || index >= section->items.size())
        return;
    section->items[index] = text;
    markEdited();
}

void AboutYouViewModel::updateSubsectionItem(const QUuid& sectionID, const QUuid& subsectionID, int index,
                                             const QString& text)
{
    noteInteraction();
    AboutYouDocument::Section* section = findSection(sectionID);
    if (!section)
        return;
    for (AboutYouDocument::Section& subsection : section->subsections) {
        if (subsection.id != subsectionID)
            continue;
        if (index < 0 || index >= subsection.items.size())
            return;
        subsection.items[index] = text;
        markEdited();
        return;
    }
}

void AboutYouViewModel::appendLine(AboutYouDocument::Section& section, const QString& text)
{
    section.items.append(text);
    section.isList = true;
    markEdited();
    emit documentChanged();
    setRaw(m_document.markdown());
}

void AboutYouViewModel::addItem(const QUuid& sectionID, const QString& text)
{
    noteInteraction();
    const QString trimmed = text.trimmed();
    AboutYouDocument::Section* section = findSection(sectionID);
    if (trimmed.isEmpty() || !section)
        return;
    appendLine(*section, trimmed);
    aboutYouGuarded(doSave(m_epoch));
}

void AboutYouViewModel::removeItem(const QUuid& sectionID, int index)
{
    noteInteraction();
    AboutYouDocument::Section* section = findSection(sectionID);
    if (!section || index < 0 || index >= section->items.size())
        return;
    const QString removed = section->items.takeAt(index);
    markEdited();
    emit documentChanged();
    setRaw(m_document.markdown());
    aboutYouGuarded(doSaveAndForget(m_epoch, removed));
}

QCoro::Task<> AboutYouViewModel::doSaveAndForget(CancelToken token, QString removed)
{
    co_await token.task(doSave(token));
    const std::optional<AboutYouClient> client = makeClient();
    const std::optional<QString> ticket = AboutYouAuthSession::shared().currentTicket();
    if (!client || !ticket)
        co_return;
    QCoro::Task<AboutYouResult<AboutYouDone>> forgetting = client->forgetRecent(token, removed, *ticket, false);
    const AboutYouResult<AboutYouDone> result = co_await token.task(std::move(forgetting));
    if (!result.ok()) {
        failWith(result.error());
        co_return;
    }
    const QString folded = aboutYouFoldedLine(removed);
    removeRecentWhere([&](const AboutYouRecentEntry& entry) { return aboutYouFoldedLine(entry.text) == folded; });
    setStatus(QStringLiteral("Removed."));
}

// MARK: verdicts

QCoro::Task<> AboutYouViewModel::forgetRecent(AboutYouRecentEntry entry)
{
    return aboutYouGuarded(doForgetRecent(m_epoch, std::move(entry)));
}

QCoro::Task<> AboutYouViewModel::doForgetRecent(CancelToken token, AboutYouRecentEntry entry)
{
    const std::optional<AboutYouAccess> granted = access();
    if (!granted)
        co_return;
    QCoro::Task<AboutYouResult<AboutYouDone>> forgetting = granted->client.forgetRecent(token, entry.text, granted->ticket, true);
    const AboutYouResult<AboutYouDone> result = co_await token.task(std::move(forgetting));
    if (!result.ok()) {
        failWith(result.error());
        co_return;
    }
    removeRecentWhere([&](const AboutYouRecentEntry& other) { return other.id == entry.id; });
    m_document.removeLines(entry.text);
    markEdited();
    emit documentChanged();
    setRaw(m_document.markdown());
    setStatus(QStringLiteral("Removed."));
    co_await token.task(doReload(token));
}

QCoro::Task<> AboutYouViewModel::confirmRecent(AboutYouRecentEntry entry)
{
    return aboutYouGuarded(doConfirmRecent(m_epoch, std::move(entry)));
}

QCoro::Task<> AboutYouViewModel::doConfirmRecent(CancelToken token, AboutYouRecentEntry entry)
{
    const std::optional<AboutYouAccess> granted = access();
    if (!granted)
        co_return;
    QCoro::Task<AboutYouResult<AboutYouDone>> confirming = granted->client.confirmRecent(token, entry.text, granted->ticket);
    const AboutYouResult<AboutYouDone> result = co_await token.task(std::move(confirming));
    if (!result.ok()) {
        failWith(result.error());
        co_return;
    }
    setStatus(QStringLiteral("Noted."));
    co_await token.task(doReload(token));
}

QCoro::Task<> AboutYouViewModel::rewordRecent(AboutYouRecentEntry entry, QString text)
{
    return aboutYouGuarded(doRewordRecent(m_epoch, std::move(entry), std::move(text)));
}

QCoro::Task<> AboutYouViewModel::doRewordRecent(CancelToken token, AboutYouRecentEntry entry, QString text)
{
    noteInteraction();
    const QString wording = text.trimmed();
    if (wording.isEmpty() || wording == entry.text)
        co_return;
    QString label = entry.sectionLabel;
    if (label.isEmpty())
        label = entry.section;
    AboutYouDocument::Section* target = nullptr;
    for (AboutYouDocument::Section& section : m_document.sections) {
        if (section.heading.compare(label, Qt::CaseInsensitive) == 0) {
            target = &section;
            break;
        }
    }
    if (!target) {
        // No section carries the label: the new wording gets one of its own rather than being lost.
        AboutYouDocument::Section section;
        section.heading = label;
        if (section.heading.isEmpty())
            section.heading = QStringLiteral("Other");
        m_document.sections.append(section);
        target = &m_document.sections.last();
    }
    appendLine(*target, wording);
    // The new wording is stored before the old one is forgotten, so a failure loses neither.
    co_await token.task(doSave(token));
    if (m_errorMessage || !AboutYouAuthSession::shared().currentTicket())
        co_return;
    co_await token.task(doForgetRecent(token, entry));
}

QCoro::Task<> AboutYouViewModel::removeOverlapLine(QString text)
{
    return aboutYouGuarded(doRemoveOverlapLine(m_epoch, std::move(text)));
}

QCoro::Task<> AboutYouViewModel::doRemoveOverlapLine(CancelToken token, QString text)
{
    const std::optional<AboutYouAccess> granted = access();
    if (!granted)
        co_return;
    QCoro::Task<AboutYouResult<AboutYouDone>> forgetting = granted->client.forgetRecent(token, text, granted->ticket, true);
    const AboutYouResult<AboutYouDone> result = co_await token.task(std::move(forgetting));
    if (!result.ok()) {
        failWith(result.error());
        co_return;
    }
    setStatus(QStringLiteral("Removed."));
    co_await token.task(doReload(token));
}

QCoro::Task<> AboutYouViewModel::exclude(QString text, bool offLimits)
{
    return aboutYouGuarded(doExclude(m_epoch, std::move(text), offLimits));
}

QCoro::Task<> AboutYouViewModel::doExclude(CancelToken token, QString text, bool offLimits)
{
    const std::optional<AboutYouAccess> granted = access();
    if (!granted)
        co_return;
    QCoro::Task<AboutYouResult<AboutYouExcludeResult>> excluding =
        granted->client.exclude(token, text, offLimits, granted->ticket);
    const AboutYouResult<AboutYouExcludeResult> result = co_await token.task(std::move(excluding));
    if (!result.ok()) {
        failWith(result.error());
        co_return;
    }
    removeRecentWhere([&](const AboutYouRecentEntry& entry) { return entry.text == text; });
    setStatus(exclusionMessage(result.value().purgedTotal()));
    co_await token.task(doReload(token));
}

QCoro::Task<> AboutYouViewModel::restoreExclusion(QString text, bool offLimits)
{
    return aboutYouGuarded(doRestoreExclusion(m_epoch, std::move(text), offLimits));
}

QCoro::Task<> AboutYouViewModel::doRestoreExclusion(CancelToken token, QString text, bool offLimits)
{
    const std::optional<AboutYouAccess> granted = access();
    if (!granted)
        co_return;
    QCoro::Task<AboutYouResult<AboutYouDone>> restoring =
        granted->client.restoreExclusion(token, text, offLimits, granted->ticket);
    const AboutYouResult<AboutYouDone> result = co_await token.task(std::move(restoring));
    if (!result.ok()) {
        failWith(result.error());
        co_return;
    }
    setStatus(QStringLiteral("Off the list. Anything already deleted stays deleted."));
    co_await token.task(doReload(token));
}

QCoro::Task<> AboutYouViewModel::removeCorrection(AboutYouCorrection correction)
{
    return aboutYouGuarded(doRemoveCorrection(m_epoch, std::move(correction)));
}

QCoro::Task<> AboutYouViewModel::doRemoveCorrection(CancelToken token, AboutYouCorrection correction)
{
    const std::optional<AboutYouAccess> granted = access();
    if (!granted)
        co_return;
    QCoro::Task<AboutYouResult<AboutYouDone>> removing =
        granted->client.removeCorrection(token, correction.id, granted->ticket);
    const AboutYouResult<AboutYouDone> result = co_await token.task(std::move(removing));
    if (!result.ok()) {
        failWith(result.error());
        co_return;
    }
    m_corrections.removeIf([&](const AboutYouCorrection& other) { return other.id == correction.id; });
    emit correctionsChanged();
    setStatus(QStringLiteral("Removed."));
}

BackendEndpoint* AboutYouViewModel::backend() const
{
    return m_backend;
}

void AboutYouViewModel::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
}
