#pragma once

#include "app/BackendRequest.h"
#include "platform/OwnedTask.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

class ChatMessage;
class QNetworkAccessManager;

// A reply cut off before the backend stored it (the backend went away under it), handed over as
// a conversation showed it ("chat/keep_interrupted"): the backend stores what it has not kept of
// it, marked cut off, and nothing twice. The chat and the quick panel both hand theirs over so.
namespace CutOffReplyHandOver {

// The parts shown after the question: the agent's texts and the tool rows (others are left out).
QJsonArray parts(const QList<ChatMessage>& shown);
// The request's body for `threadID`; a dismissed reply is stored with its notice put away.
QJsonObject body(const QString& threadID, const QString& question, const QJsonArray& parts, bool dismissed);
// Hands `body` over on `session`: true when the backend settled it (stored, had it already, or
// refused it), false when it asks to be asked again (a reply still runs there), nothing when it
// did not answer or had no room to store it.
QCoro::Task<std::optional<bool>> post(CancelToken token, QPointer<QNetworkAccessManager> session,
                                      BackendConnection connection, QJsonObject body);

} // namespace CutOffReplyHandOver
