#pragma once

#include <QPointer>
#include <QWidget>

class MediaPlayback;
class QLabel;
class QObject;
class QSlider;
class QToolButton;

// Play or pause, the position slider and the time of one media player (which it watches: the
// player's one change handler is theirs). Without a player they show nothing playable.
class ResultsMediaControls : public QWidget
{
    Q_OBJECT
public:
    explicit ResultsMediaControls(MediaPlayback* player, QWidget* parent = nullptr);
    ~ResultsMediaControls() override;

    QToolButton* playButton() const { return m_play; }
    // "m:ss / m:ss".
    static QString timeText(qint64 positionMs, qint64 durationMs);

private:
    void refresh();

    MediaPlayback* m_player;
    // The player's owner: gone first, it takes the player with it.
    QPointer<QObject> m_playerObject;
    QToolButton* m_play;
    QSlider* m_position;
    QLabel* m_time;
};
