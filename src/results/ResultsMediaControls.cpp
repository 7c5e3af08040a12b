#include "results/ResultsMediaControls.h"

#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QToolButton>

namespace {

QString resultsMediaClock(qint64 ms)
{
    const qint64 seconds = qMax<qint64>(0, ms / 1000);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ResultsMediaControls::ResultsMediaControls(QMediaPlayer* player, QWidget* parent)
    : QWidget(parent), m_player(player), m_play(new QToolButton(this)), m_position(new QSlider(Qt::Horizontal, this)),
      m_time(new QLabel(this))
{
    setObjectName(QStringLiteral("ResultsMediaControls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(8);
    m_play->setAutoRaise(true);
    m_play->setIconSize(QSize(16, 16));
    m_time->setTextFormat(Qt::PlainText);
    row->addWidget(m_play);
    row->addWidget(m_position, 1);
    row->addWidget(m_time);
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    connect(m_position, &QSlider::sliderMoved, m_player, &QMediaPlayer::setPosition);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &ResultsMediaControls::refresh);
    connect(m_player, &QMediaPlayer::positionChanged, this, &ResultsMediaControls::refresh);
    connect(m_player, &QMediaPlayer::durationChanged, this, &ResultsMediaControls::refresh);
    connect(m_player, &QMediaPlayer::seekableChanged, this, &ResultsMediaControls::refresh);
    refresh();
}

QString ResultsMediaControls::timeText(qint64 positionMs, qint64 durationMs)
{
    return resultsMediaClock(positionMs) + QStringLiteral(" / ") + resultsMediaClock(durationMs);
}

void ResultsMediaControls::refresh()
{
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    m_play->setIcon(SymbolIcon::tinted(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                                       ThemeController::currentTheme().ink.primary));
    m_play->setToolTip(playing ? QCoreApplication::translate("ResultsMediaControls", "Pause")
                               : QCoreApplication::translate("ResultsMediaControls", "Play"));
    m_position->setEnabled(m_player->isSeekable());
    m_position->setRange(0, int(qMin<qint64>(m_player->duration(), INT_MAX)));
    if (!m_position->isSliderDown())
        m_position->setValue(int(qMin<qint64>(m_player->position(), INT_MAX)));
    m_time->setText(timeText(m_player->position(), m_player->duration()));
}
