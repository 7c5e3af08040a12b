#include "quickpanel/QuickLookMediaPane.h"

#include "design/SymbolIcon.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <limits>

QuickLookMediaPane::QuickLookMediaPane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QuickLookMediaPane"));
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);

    m_video = new QVideoWidget(this);
    m_video->setObjectName(QStringLiteral("QuickLookVideo"));
    m_player->setVideoOutput(m_video);

    m_audioCard = new QWidget(this);
    auto* cardColumn = new QVBoxLayout(m_audioCard);
    auto* glyph = new QLabel(m_audioCard);
    glyph->setPixmap(SymbolIcon::icon(QStringLiteral("waveform")).pixmap(64, 64));
    glyph->setAlignment(Qt::AlignCenter);
    m_audioTitle = new QLabel(m_audioCard);
    m_audioTitle->setTextFormat(Qt::PlainText);
    m_audioTitle->setAlignment(Qt::AlignCenter);
    cardColumn->addStretch(1);
    cardColumn->addWidget(glyph);
    cardColumn->addWidget(m_audioTitle);
    cardColumn->addStretch(1);

    m_playButton = new QToolButton(this);
    m_playButton->setObjectName(QStringLiteral("QuickLookPlay"));
    m_position = new QSlider(Qt::Horizontal, this);
    m_position->setObjectName(QStringLiteral("QuickLookPosition"));
    m_position->setRange(0, 0);
    auto* controls = new QHBoxLayout;
    controls->addWidget(m_playButton);
    controls->addWidget(m_position, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_video, 1);
    column->addWidget(m_audioCard, 1);
    column->addLayout(controls);

    connect(m_playButton, &QToolButton::clicked, this, &QuickLookMediaPane::togglePlayback);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &QuickLookMediaPane::showPlaybackState);
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        m_position->setRange(0, int(std::min<qint64>(duration, std::numeric_limits<int>::max())));
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (!m_position->isSliderDown())
            m_position->setValue(int(std::min<qint64>(position, std::numeric_limits<int>::max())));
    });
    connect(m_position, &QSlider::sliderMoved, m_player, [this](int value) { m_player->setPosition(value); });
    showPlaybackState();
}

void QuickLookMediaPane::load(const QUrl& file, const QString& title, bool hasPicture)
{
    m_player->stop();
    m_hasPicture = hasPicture;
    m_video->setVisible(hasPicture);
    m_audioCard->setVisible(!hasPicture);
    m_audioTitle->setText(title);
    m_position->setRange(0, 0);
    m_player->setSource(file);
}

void QuickLookMediaPane::stop()
{
    m_player->stop();
}

void QuickLookMediaPane::hideEvent(QHideEvent* event)
{
    // A preview the user moved away from never keeps playing out of sight.
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    QWidget::hideEvent(event);
}

void QuickLookMediaPane::togglePlayback()
{
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void QuickLookMediaPane::showPlaybackState()
{
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    m_playButton->setIcon(SymbolIcon::icon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill")));
    m_playButton->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}
