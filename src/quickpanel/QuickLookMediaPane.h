#pragma once

#include <QUrl>
#include <QWidget>

class MediaPlayback;
class QLabel;
class QMediaPlayer;

// Plays one audio or video file inside the preview window: the picture (video only, else the
// file's name under a waveform), a play/pause button and a position bar. Nothing plays until the
// user presses play; loading a file or hiding the pane stops playback.
class QuickLookMediaPane : public QWidget
{
    Q_OBJECT
public:
    explicit QuickLookMediaPane(QWidget* parent = nullptr);

    void load(const QUrl& file, const QString& title, bool hasPicture);
    void stop();

    // Qt's player, from the media plug-in (loaded by the first pane); none without it.
    QMediaPlayer* player() const;
    bool hasPicture() const { return m_hasPicture; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    MediaPlayback* m_player = nullptr;
    QWidget* m_video = nullptr;
    QWidget* m_audioCard = nullptr;
    QLabel* m_audioTitle = nullptr;
    bool m_hasPicture = false;
};
