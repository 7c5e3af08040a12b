#include "quickpanel/QuickLookMediaPane.h"

#include "design/SymbolIcon.h"
#include "platform/MediaPlugin.h"
#include "results/ResultsMediaControls.h"

#include <QHideEvent>
#include <QLabel>
#include <QVBoxLayout>

QuickLookMediaPane::QuickLookMediaPane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QuickLookMediaPane"));
    m_player = MediaPlugin::makePlayback(this);
    m_video = m_player ? m_player->makeVideoOutput(this) : new QWidget(this);
    m_video->setObjectName(QStringLiteral("QuickLookVideo"));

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

QMediaPlayer* QuickLookMediaPane::player() const
{
    return m_player ? m_player->player() : nullptr;
}

void QuickLookMediaPane::load(const QUrl& file, const QString& title, bool hasPicture)
{
    if (m_player)
        m_player->stop();
    m_hasPicture = hasPicture;
    m_video->setVisible(hasPicture);
    m_audioCard->setVisible(!hasPicture);
    m_audioTitle->setText(title);
    if (m_player)
        m_player->setSource(file);
}

void QuickLookMediaPane::stop()
{
    if (m_player)
        m_player->stop();
}

void QuickLookMediaPane::hideEvent(QHideEvent* event)
{
    // A preview the user moved away from never keeps playing out of sight.
    if (m_player && m_player->isPlaying())
        m_player->pause();
    QWidget::hideEvent(event);
}
