#include "chat/engine/ChatThreadActivity.h"

#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>

namespace {

const QString kWorkingNote = QStringLiteral("Working\u2026");

bool isStrictInternetDateTime(const QString& text, bool withFraction)
{
    static const QRegularExpression plain(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    static const QRegularExpression fraction(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d+(Z|[+-]\\d{2}:\\d{2})$"));
    if (withFraction)
        return fraction.match(text).hasMatch();
    return plain.match(text).hasMatch();
}

} // namespace

ChatThreadActivity::ChatThreadActivity(ChatViewState& state) : m_state(state) {}

void ChatThreadActivity::setCoordinatorMode(bool value)
{
    if (m_coordinatorMode == value)
        return;
    m_coordinatorMode = value;
    emit m_state.coordinatorModeChanged();
}

void ChatThreadActivity::setCoordinatorOpenTasks(int value)
{
    if (m_coordinatorOpenTasks == value)
        return;
    m_coordinatorOpenTasks = value;
    emit m_state.coordinatorOpenTasksChanged();
}

void ChatThreadActivity::setCoordinatorBatchID(const QString& value)
{
    if (m_coordinatorBatchID == value)
        return;
    m_coordinatorBatchID = value;
    emit m_state.coordinatorBatchIDChanged();
}

void ChatThreadActivity::setCouncilActive(bool value)
{
    if (m_councilActive == value)
        return;
    m_councilActive = value;
    emit m_state.councilActiveChanged();
}

void ChatThreadActivity::setCouncilAwaitingSynthesis(bool value)
{
    if (m_councilAwaitingSynthesis == value)
        return;
    m_councilAwaitingSynthesis = value;
    emit m_state.councilAwaitingSynthesisChanged();
}

void ChatThreadActivity::setCouncilFailed(bool value)
{
    if (m_councilFailed == value)
        return;
    m_councilFailed = value;
    emit m_state.councilFailedChanged();
}

void ChatThreadActivity::setCouncilFailureSummary(const QString& value)
{
    if (m_councilFailureSummary == value)
        return;
    m_councilFailureSummary = value;
    emit m_state.councilFailureSummaryChanged();
}

void ChatThreadActivity::setCouncilFailureBatchID(const QString& value)
{
    if (m_councilFailureBatchID == value)
        return;
    m_councilFailureBatchID = value;
    emit m_state.councilFailureBatchIDChanged();
}

void ChatThreadActivity::setCouncilBatchID(const QString& value)
{
    if (m_councilBatchID == value)
        return;
    m_councilBatchID = value;
    emit m_state.councilBatchIDChanged();
}

void ChatThreadActivity::setCouncilSeatInProgress(const QString& value)
{
    if (m_councilSeatInProgress == value)
        return;
    m_councilSeatInProgress = value;
    emit m_state.councilSeatInProgressChanged();
}

void ChatThreadActivity::setCouncilPendingOfferID(const QString& value)
{
    if (m_councilPendingOfferID == value)
        return;
    m_councilPendingOfferID = value;
    emit m_state.councilPendingOfferIDChanged();
}

void ChatThreadActivity::setCouncilPendingOfferRationale(const QString& value)
{
    if (m_councilPendingOfferRationale == value)
        return;
    m_councilPendingOfferRationale = value;
    emit m_state.councilPendingOfferRationaleChanged();
}

void ChatThreadActivity::setCoordinatorBlockedTasks(int value)
{
    if (m_coordinatorBlockedTasks == value)
        return;
    m_coordinatorBlockedTasks = value;
    emit m_state.coordinatorBlockedTasksChanged();
}

void ChatThreadActivity::setBackgroundWork(const QList<ChatViewState::BackgroundWorkItem>& value)
{
    if (m_backgroundWork == value)
        return;
    m_backgroundWork = value;
    emit m_state.backgroundWorkChanged();
}

QList<ChatViewState::BackgroundWorkItem> ChatThreadActivity::parseBackgroundWork(const QJsonObject& reply)
{
    const QJsonValue list = reply.value(QStringLiteral("background_work"));
    if (!list.isArray())
        return {};
    const QJsonArray rows = list.toArray();
    for (const QJsonValue& row : rows) {
        if (!row.isObject())
            return {};
    }
    QList<ChatViewState::BackgroundWorkItem> items;
    for (const QJsonValue& row : rows) {
        std::optional<ChatViewState::BackgroundWorkItem> item = backgroundWorkItem(row.toObject());
        if (item)
            items.append(std::move(*item));
    }
    return items;
}

std::optional<ChatViewState::BackgroundWorkItem> ChatThreadActivity::backgroundWorkItem(const QJsonObject& row)
{
    const QString taskID = stringMember(row, QStringLiteral("task_id")).trimmed();
    if (taskID.isEmpty())
        return std::nullopt;
    ChatViewState::BackgroundWorkItem item;
    item.taskID = taskID;
    item.title = stringMember(row, QStringLiteral("title")).trimmed();
    item.note = stringMember(row, QStringLiteral("latest_note")).trimmed();
    if (item.note.isEmpty())
        item.note = kWorkingNote;
    item.notes = QStringList{item.note};
    item.status = stringMember(row, QStringLiteral("status")).trimmed();
    const QJsonValue updated = row.value(QStringLiteral("updated_at"));
    std::optional<QString> updatedText;
    if (updated.isString())
        updatedText = updated.toString();
    item.updatedAt = parseWorkTimestamp(updatedText);
    return item;
}

QDateTime ChatThreadActivity::parseWorkTimestamp(const std::optional<QString>& text)
{
    if (!text)
        return QDateTime::currentDateTimeUtc();
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return QDateTime::currentDateTimeUtc();
    if (isStrictInternetDateTime(trimmed, false) || isStrictInternetDateTime(trimmed, true)) {
        const QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
        if (parsed.isValid())
            return parsed;
    }
    return QDateTime::currentDateTimeUtc();
}

void ChatThreadActivity::upsertBackgroundWork(const QString& taskID, const QString& note, const QString& title, const QString& status)
{
    QList<ChatViewState::BackgroundWorkItem> work = m_backgroundWork;
    for (ChatViewState::BackgroundWorkItem& item : work) {
        if (item.taskID != taskID)
            continue;
        if (!note.isEmpty()) {
            item.notes = appendingWorkNote(note, item.notes);
            item.note = note;
        }
        if (!title.isEmpty())
            item.title = title;
        if (!status.isEmpty())
            item.status = status;
        item.updatedAt = QDateTime::currentDateTimeUtc();
        setBackgroundWork(work);
        return;
    }
    ChatViewState::BackgroundWorkItem item;
    item.taskID = taskID;
    item.title = title;
    item.note = note.isEmpty() ? kWorkingNote : note;
    if (!note.isEmpty())
        item.notes = QStringList{note};
    item.updatedAt = QDateTime::currentDateTimeUtc();
    item.status = status.isEmpty() ? QStringLiteral("in_progress") : status;
    work.append(item);
    setBackgroundWork(work);
}

QStringList ChatThreadActivity::appendingWorkNote(const QString& note, QStringList notes)
{
    const QString trimmed = note.trimmed();
    if (trimmed.isEmpty())
        return notes;
    notes.append(trimmed);
    while (notes.size() > 3)
        notes.removeFirst();
    return notes;
}

const QSet<QString>& ChatThreadActivity::backgroundWorkTerminalStatuses()
{
    static const QSet<QString> statuses{QStringLiteral("done"), QStringLiteral("gave_up"), QStringLiteral("cancelled"),
                                        QStringLiteral("blocked")};
    return statuses;
}
