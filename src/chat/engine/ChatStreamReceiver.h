#pragma once

#include "chat/engine/ChatStreamEvent.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QString>

// What a conversation's event stream hands on: each event its filters passed, and the steps of
// its retry rule that belong to the history and turn code. The chat view model implements it;
// tests override single steps.
class ChatStreamReceiver
{
public:
    // Hands an event the filters passed to its handler.
    virtual void dispatchStreamEvent(ChatStreamEventKind kind, const QString& type, const QJsonObject& event) = 0;
    // Reads the stored history over the gap a dropped stream left.
    virtual QCoro::Task<> reloadHistoryAfterStreamGap(CancelToken token, QString threadID) = 0;
    // The stream stayed away while a reply ran: the reply is kept as interrupted.
    virtual void markStreamReplyInterrupted(const QString& threadID) = 0;
    // The stream gave up: the running turn ends (idle composer, no spinner).
    virtual void endStreamTurn() = 0;

protected:
    ~ChatStreamReceiver() = default;
};
