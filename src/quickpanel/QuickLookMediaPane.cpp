#include "quickpanel/QuickLookMediaPane.h"

#include "design/SymbolIcon.h"
#include "results/ResultsMediaControls.h"

#include <QAudioOutput>
#include <QHideEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QVBoxLayout>
#include <QVideoWidget>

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

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_video, 1);
    column->addWidget(m_audioCard, 1);
    column->addWidget(new ResultsMediaControls(m_player, this));
}

void QuickLookMediaPane::load(const QUrl& file, const QString& title, bool hasPicture)
{
    m_player->stop();
    m_hasPicture = hasPicture;
    m_video->setVisible(hasPicture);
    m_audioCard->setVisible(!hasPicture);
    m_audioTitle->setText(title);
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
