#include "results/ResultsMediaControls.h"

#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "platform/MediaPlugin.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

namespace {

QString resultsMediaClock(qint64 ms)
{
    const qint64 seconds = qMax<qint64>(0, ms / 1000);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ResultsMediaControls::ResultsMediaControls(MediaPlayback* player, QWidget* parent)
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
    m_play->setEnabled(m_player);
    if (m_player) {
        connect(m_play, &QToolButton::clicked, this, [this] {
            if (!m_playerObject)
                return;
            if (m_player->isPlaying())
                m_player->pause();
            else
                m_player->play();
        });
        connect(m_position, &QSlider::sliderMoved, this, [this](int position) {
            if (m_playerObject)
                m_player->setPosition(position);
        });
        m_playerObject = m_player->object();
        m_player->setChangeHandler([this] { refresh(); });
    }
    refresh();
}

ResultsMediaControls::~ResultsMediaControls()
{
    if (m_playerObject)
        m_player->setChangeHandler({});
}

QString ResultsMediaControls::timeText(qint64 positionMs, qint64 durationMs)
{
    return resultsMediaClock(positionMs) + QStringLiteral(" / ") + resultsMediaClock(durationMs);
}

void ResultsMediaControls::refresh()
{
    if (m_player && !m_playerObject)
        m_player = nullptr;
    const bool playing = m_player && m_player->isPlaying();
    const qint64 position = m_player ? m_player->position() : 0;
    const qint64 duration = m_player ? m_player->duration() : 0;
    m_play->setIcon(SymbolIcon::tinted(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                                       ThemeLookup::currentTheme().ink.primary));
    m_play->setToolTip(playing ? QCoreApplication::translate("ResultsMediaControls", "Pause")
                               : QCoreApplication::translate("ResultsMediaControls", "Play"));
    m_position->setEnabled(m_player && m_player->isSeekable());
    m_position->setRange(0, int(qMin<qint64>(duration, INT_MAX)));
    if (!m_position->isSliderDown())
        m_position->setValue(int(qMin<qint64>(position, INT_MAX)));
    m_time->setText(timeText(position, duration));
}
