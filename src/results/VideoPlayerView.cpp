#include "results/VideoPlayerView.h"

#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "platform/MediaPlugin.h"
#include "results/ResultsMediaControls.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVBoxLayout>

VideoPlayerView::VideoPlayerView(const QUrl& url, const QString& authToken, const std::optional<QUrl>& backendOrigin,
                                 QWidget* parent)
    : QWidget(parent), m_url(url), m_player(MediaPlugin::makePlayback(this)),
      m_video(m_player ? m_player->makeVideoOutput(this) : new QWidget(this)), m_controls(new ResultsMediaControls(m_player, this))
{
    setObjectName(QStringLiteral("ResultsRenderVideo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_video, 1);
    layout->addWidget(m_controls);
    if (!m_player)
        return;
    if (const std::optional<QNetworkRequest> request = authenticatedRequest(url, authToken, backendOrigin)) {
        m_session = makeLoopbackSession(this);
        m_reply = m_session->get(*request);
        m_player->setSourceDevice(m_reply, url);
    } else {
        m_player->setSource(url);
    }
    m_player->play();
}

VideoPlayerView::~VideoPlayerView()
{
    // The player lets go of the reply before the reply goes.
    if (m_player) {
        m_player->stop();
        m_player->setSourceDevice(nullptr, QUrl());
    }
    if (m_reply)
        m_reply->abort();
}

QMediaPlayer* VideoPlayerView::player() const
{
    return m_player ? m_player->player() : nullptr;
}

bool VideoPlayerView::playsFromOwnRequest() const
{
    return !m_reply.isNull();
}

std::optional<QNetworkRequest> VideoPlayerView::authenticatedRequest(const QUrl& url, const QString& authToken,
                                                                     const std::optional<QUrl>& backendOrigin)
{
    if (url.isLocalFile() || authToken.isEmpty() || !isLocalBackendURL(url, backendOrigin))
        return std::nullopt;
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("X-Auth-Token"), authToken.toUtf8());
    return request;
}
