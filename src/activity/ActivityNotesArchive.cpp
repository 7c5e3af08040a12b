#include "activity/ActivityNotesArchive.h"

#include "activity/ActivityViewModel.h"

#include "activity/InboxRowParsers.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QPointer>
#include <QScopeGuard>

KAVO_DECLARE_LOGGING_CATEGORY(lcActivityViewModel)

namespace {

// What one archived or deleted load came to.
struct CaptureListOutcome
{
    std::optional<QList<ProactiveInboxItem>> rows; // nothing: the load failed
};

CaptureListOutcome readCaptureList(const BackendReply& reply, const char* errorLog)
{
    CaptureListOutcome outcome;
    if (!reply.status) {
        qCCritical(lcActivityViewModel, "%s: %s", errorLog, qUtf8Printable(Log::privateValue(reply.error.value_or(QString()))));
        return outcome;
    }
    if (!reply.isSuccess())
        return outcome;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.data.value_or(QByteArray()), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCCritical(lcActivityViewModel, "%s: %s", errorLog, qUtf8Printable(Log::privateValue(parseError.errorString())));
        return outcome;
    }
    const QJsonValue captures = document.object().value(QStringLiteral("captures"));
    if (!document.isObject() || !captures.isArray())
        return outcome;
    const QJsonArray array = captures.toArray();
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return outcome;
    }
    outcome.rows = parseInboxRows<ProactiveInboxItem>(array, parseCaptureRow);
    return outcome;
}

} // namespace

ActivityNotesArchive::ActivityNotesArchive(ActivityViewModel& model)
    : m_model(model)
{
}

void ActivityNotesArchive::setArchivedInboxItems(QList<ProactiveInboxItem> items)
{
    if (items == m_archivedInboxItems)
        return;
    m_archivedInboxItems = std::move(items);
    emit m_model.archivedInboxChanged();
}

void ActivityNotesArchive::setDeletedVaultItems(QList<ProactiveInboxItem> items)
{
    if (items == m_deletedVaultItems)
        return;
    m_deletedVaultItems = std::move(items);
    emit m_model.deletedVaultChanged();
}

void ActivityNotesArchive::reset()
{
    const bool archivedHadState = !m_archivedInboxItems.isEmpty() || m_archivedInboxError || m_archivedInboxLoading;
    m_archivedInboxItems.clear();
    m_archivedInboxError.reset();
    m_archivedInboxLoading = false;
    ++m_archivedInboxFetchGeneration;
    if (archivedHadState)
        emit m_model.archivedInboxChanged();

    const bool deletedHadState = !m_deletedVaultItems.isEmpty() || m_deletedVaultError || m_deletedVaultLoading;
    m_deletedVaultItems.clear();
    m_deletedVaultError.reset();
    m_deletedVaultLoading = false;
    m_pendingOptimisticDeletedCaptureIDs.clear();
    ++m_deletedVaultFetchGeneration;
    if (deletedHadState)
        emit m_model.deletedVaultChanged();
}

QList<ProactiveInboxItem> ActivityNotesArchive::mergeArchivedInbox(const QList<ProactiveInboxItem>& fetched) const
{
    QList<ProactiveInboxItem> merged;
    QSet<QString> fetchedIDs;
    for (const ProactiveInboxItem& item : fetched) {
        if (item.status == QLatin1String("archived")) {
            merged.append(item);
            fetchedIDs.insert(item.id);
        }
    }
    for (const ProactiveInboxItem& kept : m_archivedInboxItems) {
        if (kept.status == QLatin1String("archived") && !fetchedIDs.contains(kept.id))
            merged.prepend(kept);
    }
    return merged;
}

QList<ProactiveInboxItem> ActivityNotesArchive::mergeDeletedVaultItems(const QList<ProactiveInboxItem>& fetched)
{
    QSet<QString> fetchedIDs;
    for (const ProactiveInboxItem& item : fetched)
        fetchedIDs.insert(item.id);
    for (const QString& id : fetchedIDs)
        m_pendingOptimisticDeletedCaptureIDs.remove(id);
    QList<ProactiveInboxItem> merged = fetched;
    for (const ProactiveInboxItem& kept : m_deletedVaultItems) {
        if (!fetchedIDs.contains(kept.id) && m_pendingOptimisticDeletedCaptureIDs.contains(kept.id))
            merged.prepend(kept);
    }
    return merged;
}

QCoro::Task<> ActivityNotesArchive::loadArchivedInbox(CancelToken token, QUrl baseURL, QString authToken)
{
    const QPointer<ActivityViewModel> self = &m_model;
    const quint64 generation = ++m_archivedInboxFetchGeneration;
    const quint64 serial = ++m_archivedLoadSerial;
    m_archivedInboxLoading = true;
    m_archivedInboxError.reset();
    emit m_model.archivedInboxChanged();
    // A reply dropped by a capture operation, a stop or a cancel still ends the loading state when
    // no later load started: nothing else would.
    const auto endLoading = [self, serial] {
        if (self && self->archive()->m_archivedLoadSerial == serial && self->archive()->m_archivedInboxLoading) {
            self->archive()->m_archivedInboxLoading = false;
            emit self->archivedInboxChanged();
        }
    };
    const auto loadingEnd = qScopeGuard(endLoading);

    const QueryItems query{{QStringLiteral("status"), QStringLiteral("archived")}, {QStringLiteral("limit"), QStringLiteral("50")}};
    QCoro::Task<BackendReply> sending = ActivityViewModel::sendActivityRequest(
        token, baseURL, authToken, QStringLiteral("captures"), query, "GET", std::nullopt, true);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!self)
        co_return;
    if (m_archivedInboxFetchGeneration != generation)
        co_return;
    const CaptureListOutcome outcome = readCaptureList(reply, "Archived inbox fetch error");
    if (outcome.rows)
        m_archivedInboxItems = mergeArchivedInbox(*outcome.rows);
    else
        m_archivedInboxError = QStringLiteral("Could not load archived notes");
    m_archivedInboxLoading = false;
    emit m_model.archivedInboxChanged();
}

QCoro::Task<> ActivityNotesArchive::loadDeletedVaultItems(CancelToken token, QUrl baseURL, QString authToken)
{
    const QPointer<ActivityViewModel> self = &m_model;
    const quint64 generation = ++m_deletedVaultFetchGeneration;
    const quint64 serial = ++m_deletedLoadSerial;
    m_deletedVaultLoading = true;
    m_deletedVaultError.reset();
    emit m_model.deletedVaultChanged();
    // A reply dropped by a capture operation, a stop or a cancel still ends the loading state when
    // no later load started: nothing else would.
    const auto endLoading = [self, serial] {
        if (self && self->archive()->m_deletedLoadSerial == serial && self->archive()->m_deletedVaultLoading) {
            self->archive()->m_deletedVaultLoading = false;
            emit self->deletedVaultChanged();
        }
    };
    const auto loadingEnd = qScopeGuard(endLoading);

    const QueryItems query{{QStringLiteral("deleted_only"), QStringLiteral("true")}, {QStringLiteral("limit"), QStringLiteral("200")}};
    QCoro::Task<BackendReply> sending = ActivityViewModel::sendActivityRequest(
        token, baseURL, authToken, QStringLiteral("captures"), query, "GET", std::nullopt, false);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!self)
        co_return;
    if (m_deletedVaultFetchGeneration != generation)
        co_return;
    const CaptureListOutcome outcome = readCaptureList(reply, "Deleted vault fetch error");
    if (outcome.rows)
        m_deletedVaultItems = mergeDeletedVaultItems(*outcome.rows);
    else
        m_deletedVaultError = QStringLiteral("Could not load Recently Deleted");
    m_deletedVaultLoading = false;
    emit m_model.deletedVaultChanged();
}
