#pragma once

#include "activity/ProactiveInboxItem.h"
#include "app/BackendRequest.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

// The inbox's own requests of the backend: Discuss on one item (the engage route of the item's
// collection) and a note captured from outside the app. Callers pass the connection they read
// when the user acted; operations may overlap freely.
class InboxService
{
public:
    // The most of a note captured from outside that is posted, in graphemes.
    static constexpr int quickCaptureMaxCharacters = 4000;

    // What "…/engage" answered. No status: the request failed; 0: an answer that is not HTTP.
    struct EngageReply
    {
        std::optional<int> status;
        std::optional<QByteArray> body;
    };

    explicit InboxService(QPointer<QNetworkAccessManager> session = sharedLoopbackSession());

    static QUrl engageURL(const QUrl& baseURL, const ProactiveInboxItem& item);
    // Only an observation names itself in a body ("item_id"); captures and cards are in the path.
    QCoro::Task<EngageReply> engage(CancelToken token, BackendConnection connection, ProactiveInboxItem item) const;

    // The note as it is posted: its first `quickCaptureMaxCharacters` graphemes.
    static QString quickCaptureNote(const QString& text);
    // Posts the note as a capture of the "shortcuts" source; true when the backend kept it.
    QCoro::Task<bool> postQuickCapture(CancelToken token, BackendConnection connection, QString note) const;

private:
    QPointer<QNetworkAccessManager> m_session;
};
