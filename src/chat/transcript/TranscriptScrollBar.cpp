#include "chat/transcript/TranscriptScrollBar.h"

#include "design/ColorAlpha.h"
#include "design/ThemeLookup.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <utility>

TranscriptScrollBar::TranscriptScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent)
{
    setAttribute(Qt::WA_Hover);
    // The bar is drawn in the theme's colours, whatever the desktop's style would paint.
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { update(); });
}

TranscriptScrollBar::RedrawHold::RedrawHold(QScrollBar* bar) : m_bar(qobject_cast<TranscriptScrollBar*>(bar))
{
    if (m_bar)
        ++m_bar->m_holds;
}

TranscriptScrollBar::RedrawHold::~RedrawHold()
{
    if (m_bar && --m_bar->m_holds == 0)
        m_bar->redrawIfChanged();
}

TranscriptScrollBar::Look TranscriptScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    return {handle, minimum() < maximum(), value() == minimum(), value() == maximum()};
}

bool TranscriptScrollBar::isTransient() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, this);
}

void TranscriptScrollBar::sliderChange(SliderChange change)
{
    // A transient bar shows itself at each change, and a held handle or arrow follows the pointer.
    const bool plain = change != SliderOrientationChange && !isSliderDown() && repeatAction() == SliderNoAction
                       && m_painted && !isTransient();
    if (plain && m_holds > 0) {
        m_changedWhileHeld = true;
        return;
    }
    if (plain && *m_painted == look())
        return;
    QScrollBar::sliderChange(change);
}

void TranscriptScrollBar::redrawIfChanged()
{
    if (!std::exchange(m_changedWhileHeld, false))
        return;
    if (!m_painted || *m_painted != look())
        update();
}

void TranscriptScrollBar::paintEvent(QPaintEvent*)
{
    // Over the transcript's own canvas, a rounded handle in the secondary text colour, strong
    // enough to be seen on it (3:1) in either look.
    const KavoTheme theme = ThemeLookup::currentTheme();
    QPainter painter(this);
    painter.fillRect(rect(), theme.surface.canvas);
    if (minimum() < maximum()) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        const bool strong = isSliderDown() || underMouse();
        const QRectF pill = QRectF(handle).adjusted(3, 2, -3, -2);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withScaledAlpha(theme.ink.secondary, strong ? 0.9 : 0.65));
        painter.drawRoundedRect(pill, pill.width() / 2, pill.width() / 2);
    }
    ++m_paintCount;
    m_painted = look();
}
