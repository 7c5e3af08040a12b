#pragma once

#include "app/BackendReply.h"

#include <QMetaType>

Q_DECLARE_METATYPE(BackendReply)

// A reply that reached the backend and came back with `status` and `body`.
inline BackendReply answeredReply(int status, const QByteArray& body)
{
    BackendReply reply;
    reply.sent = true;
    reply.status = status;
    reply.data = body;
    return reply;
}
