// The This Mac pane's change list: fetching it and putting one change back.
#include "settings/ThisMacPrefsPane.h"

#include "app/BackendRequest.h"
#include "app/PaneAction.h"
#include "app/PreferencesViewModel.h"
#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kThisMacListTimeout{15000};
constexpr std::chrono::milliseconds kThisMacUndoTimeout{30000};

} // namespace

QList<ThisMacChange> ThisMacPrefsPane::parseChanges(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return {};
    const QJsonValue list = object->value(QStringLiteral("changes"));
    if (!list.isArray())
        return {};
    const QJsonArray array = list.toArray();
    for (const QJsonValue& item : array)
        if (!item.isObject())
            return {};
    QList<ThisMacChange> changes;
    changes.reserve(array.size());
    for (const QJsonValue& item : array)
        if (std::optional<ThisMacChange> change = ThisMacChange::fromJSON(item.toObject()))
            changes.append(std::move(*change));
    return changes;
}

QString ThisMacPrefsPane::undoOutcomeText(const QByteArray& body, int status, const QString& what)
{
    const QJsonObject reply = jsonObjectOf(body).value_or(QJsonObject());
    if (status == 200 && boolMember(reply, QStringLiteral("ok"))) {
        QString note;
        if (boolMember(reply, QStringLiteral("was_unset"), false))
            note = tr("Put ") + what + tr(" back \u2014 it is unset again, as it was.");
        else
            note = tr("Put ") + what + tr(" back to ") + stringMember(reply, QStringLiteral("restored")) + QLatin1Char('.');
        if (!boolMember(reply, QStringLiteral("verified"), true))
            note += tr(" It did not read back yet; it may need a logout.");
        return note;
    }
    const QString detail = stringMember(reply, QStringLiteral("detail"));
    if (!detail.isEmpty())
        return detail;
    return tr("Could not put ") + what + tr(" back.");
}

void ThisMacPrefsPane::loadChanges()
{
    // A new read replaces one still under way.
    m_changesLoad.start([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> fetching = fetchChanges(token);
        co_await token.task(std::move(fetching));
    });
}

QCoro::Task<> ThisMacPrefsPane::fetchChanges(CancelToken token)
{
    if (!m_viewModel)
        co_return;
    const quint64 generation = ++m_changesGeneration;
    // The diary is read only while the backend has an address: nothing waits for it to start.
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.method = "GET", .path = QStringLiteral("this_mac/changes"), .timeout = kThisMacListTimeout,
                           .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.sent || generation != m_changesGeneration)
        co_return;
    // Only a 200 replaces the list; anything else keeps what is shown.
    if (reply.isOK()) {
        // A long diary is a reply of megabytes: it is read off the GUI thread.
        const QByteArray body = reply.data.value_or(QByteArray());
        QFuture<QList<ThisMacChange>> parsing = QtConcurrent::run(&ThisMacPrefsPane::parseChanges, body);
        QList<ThisMacChange> changes = co_await token.future(parsing);
        if (generation != m_changesGeneration)
            co_return;
        m_changesLoaded = true;
        m_changes = std::move(changes);
        rebuildChanges();
    } else {
        m_changesLoaded = true;
        updateChangesTexts();
    }
    emit changesLoadFinished();
}

void ThisMacPrefsPane::undoChange(const ThisMacChange& change)
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        return;
    // Without an address nothing is sent and the row stays as it is.
    if (!connectionNow(model->backend()))
        return;
    const PaneRequest request{.path = QStringLiteral("this_mac/changes/undo"),
                              .body = QJsonObject{{QStringLiteral("id"), change.id}},
                              .timeout = kThisMacUndoTimeout,
                              .waitsForBackend = false};
    m_undoingID = change.id;
    m_changesNote.clear();
    updateChangeRowsBusy();
    updateChangesTexts();
    startTask([this, request, change](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<BackendReply> sending = m_requests->send(token, request);
        const BackendReply reply = co_await token.task(std::move(sending));
        if (reply.status)
            m_changesNote = undoOutcomeText(reply.data.value_or(QByteArray()), *reply.status, change.what);
        else
            m_changesNote = tr("Could not put ") + change.what + tr(" back just now. Try again.");
        updateChangesTexts();
        // The list as the backend now has it; the row stays disabled until then.
        QCoro::Task<> fetching = fetchChanges(token);
        co_await token.task(std::move(fetching));
        QTimer::singleShot(0, this, [this] {
            m_undoingID.reset();
            updateChangeRowsBusy();
            emit undoFinished();
        });
    });
}
