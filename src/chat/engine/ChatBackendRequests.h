#pragma once

#include "app/BackendRequest.h"
#include "app/BackendURL.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// One request of the chat to the backend: method, path, query and time-out. URLs are made only
// through backendURL, so the id of a path travels checked, as one encoded segment.
struct ChatBackendRequest
{
    QByteArray method = "GET";
    // Fixed path words before the id.
    QString path;
    // One id segment after `path`; a rejected id becomes "_invalid_id_".
    std::optional<QString> pathID;
    // Fixed path words after the id.
    QString pathSuffix;
    QueryItems query;
    // Total time-out; nothing for the event stream, which has none.
    std::optional<std::chrono::milliseconds> timeout;
    // "Accept" header, when the request asks for one.
    QByteArray accept;

    std::optional<QUrl> url(const std::optional<QUrl>& baseURL) const;
    // The request on a ready backend (token only for its own origin). The stream has no
    // total time-out, so its reader must not send it through sendBackendRequest.
    std::optional<BackendRequest> toBackendRequest(const BackendConnection& connection) const;
    // The same, its URL normalised to the loopback address the chat's requests use.
    std::optional<BackendRequest> toLoopbackRequest(const BackendConnection& connection) const;
};

namespace ChatBackendRequests {

inline constexpr std::chrono::milliseconds kShortRequestTimeout{12000};
inline constexpr std::chrono::milliseconds kUploadTimeout{120000};
inline constexpr std::chrono::milliseconds kDefaultTimeout{30000};
inline constexpr std::chrono::milliseconds kLongTimeout{60000};

ChatBackendRequest stream(const QString& threadID);
ChatBackendRequest health();
ChatBackendRequest setThread();
ChatBackendRequest messageAction();
ChatBackendRequest triggerStop();
ChatBackendRequest regenerate();
// A cut-off reply the chat kept, handed to the backend to store.
ChatBackendRequest keepInterrupted();
ChatBackendRequest send();
// The multipart "message" upload.
ChatBackendRequest message();
ChatBackendRequest messages(const QString& threadID);
ChatBackendRequest threadState(const QString& threadID);
ChatBackendRequest contextUsage(const QString& threadID);
ChatBackendRequest triggerAgentWelcome(const QString& conversationID);
ChatBackendRequest mlxStatus(std::chrono::milliseconds timeout = kDefaultTimeout);
ChatBackendRequest preferences();
ChatBackendRequest councilApproveOffer();
ChatBackendRequest councilDismissOffer();
ChatBackendRequest councilStop();
ChatBackendRequest knowledgeDigest();
ChatBackendRequest captures();

} // namespace ChatBackendRequests
