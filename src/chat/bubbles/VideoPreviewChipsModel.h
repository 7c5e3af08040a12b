#pragma once

#include "app/BackendEndpointRef.h"
#include "chat/bubbles/VideoPreviewLink.h"
#include "platform/OwnedTask.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class BackendEndpoint;

// The state behind one block of video chips: which link's preview request is running (at most
// one per block) and the request itself. A link the backend cannot preview opens in the browser.
class VideoPreviewChipsModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRequestTimeoutMs = 8000;

    // `backend` supplies the base URL and token at each tap; without one, the current backend
    // supervisor does (none at all counts as a backend that is not ready).
    explicit VideoPreviewChipsModel(BackendEndpoint* backend, QObject* parent = nullptr);

    QString threadID;
    // When set, a tap calls it instead of the built-in request.
    std::function<void(const VideoPreviewLink&)> onPreview;

    const std::optional<QString>& inFlightID() const { return m_inFlightID; }
    bool isInFlight(const VideoPreviewLink& link) const { return m_inFlightID == link.id(); }

    // A chip's tap: `onPreview` when set, else `startVideoPreview`.
    void tap(const VideoPreviewLink& link);
    void startVideoPreview(const VideoPreviewLink& link);

signals:
    void inFlightChanged();
    // The request for `link` ended; `previewed` false means the link went to the browser.
    void previewFinished(const VideoPreviewLink& link, bool previewed);

private:
    QCoro::Task<> run(CancelToken token, VideoPreviewLink link, std::optional<QUrl> baseURL, QString authToken);
    void setInFlightID(const std::optional<QString>& id);

    BackendEndpointRef m_backend;
    std::optional<QString> m_inFlightID;
    OwnedTask m_task;
};

// Asks the backend to preview `link` in a window: POST "preview/web_video" with "url",
// "thread_id" and "title" (when the link has one), 8 s. True for a 2xx answer; false without a
// base URL or token, on a transport error, time-out or any other status.
QCoro::Task<bool> postVideoPreviewRequest(CancelToken token, VideoPreviewLink link, QString threadID,
                                          std::optional<QUrl> baseURL, QString authToken);

// The request body of `postVideoPreviewRequest`.
QByteArray videoPreviewRequestBody(const VideoPreviewLink& link, const QString& threadID);
