#pragma once

#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class MediaPlayback;
class QMediaPlayer;
class QNetworkAccessManager;
class QNetworkReply;
class ResultsMediaControls;

// A video deliverable, playing as soon as it is shown. A backend video with a token plays from
// our own request carrying "X-Auth-Token" (the media framework sends no headers of its own), and
// only when the address is on the backend's own origin; everything else plays from its address.
class VideoPlayerView : public QWidget
{
    Q_OBJECT
public:
    VideoPlayerView(const QUrl& url, const QString& authToken, const std::optional<QUrl>& backendOrigin,
                    QWidget* parent = nullptr);
    ~VideoPlayerView() override;

    // The authenticated request for a video, or nothing when it plays from its address: a local
    // file, an empty token, or an address outside the backend's origin.
    static std::optional<QNetworkRequest> authenticatedRequest(const QUrl& url, const QString& authToken,
                                                               const std::optional<QUrl>& backendOrigin);

    // Qt's player, from the media plug-in; none without it.
    QMediaPlayer* player() const;
    const QUrl& url() const { return m_url; }
    // Whether the media comes through our own request.
    bool playsFromOwnRequest() const;

private:
    QUrl m_url;
    // From the media plug-in, loaded by the first player; none when it is absent.
    MediaPlayback* m_player;
    QWidget* m_video;
    ResultsMediaControls* m_controls;
    QNetworkAccessManager* m_session = nullptr;
    QPointer<QNetworkReply> m_reply;
};
