#include "results/VideoPlayerView.h"

#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "results/ResultsMediaControls.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVBoxLayout>
#include <QVideoWidget>

VideoPlayerView::VideoPlayerView(const QUrl& url, const QString& authToken, const std::optional<QUrl>& backendOrigin,
                                 QWidget* parent)
    : QWidget(parent), m_url(url), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this)),
      m_video(new QVideoWidget(this)), m_controls(new ResultsMediaControls(m_player, this))
{
    setObjectName(QStringLiteral("ResultsRenderVideo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_video, 1);
    layout->addWidget(m_controls);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_video);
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
    m_player->stop();
    m_player->setSourceDevice(nullptr);
    if (m_reply)
        m_reply->abort();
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
