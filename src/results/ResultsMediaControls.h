#pragma once

#include <QWidget>

class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;

// Play or pause, the position slider and the time of one media player.
class ResultsMediaControls : public QWidget
{
    Q_OBJECT
public:
    explicit ResultsMediaControls(QMediaPlayer* player, QWidget* parent = nullptr);

    QToolButton* playButton() const { return m_play; }
    // "m:ss / m:ss".
    static QString timeText(qint64 positionMs, qint64 durationMs);

private:
    void refresh();

    QMediaPlayer* m_player;
    QToolButton* m_play;
    QSlider* m_position;
    QLabel* m_time;
};
