#include "chat/transcript/TranscriptEdgeFade.h"

#include "design/RestingOpacityEffect.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QWidget>

TranscriptEdgeFade::TranscriptEdgeFade(QWidget* content) : QObject(content), m_content(content)
{
    refresh();
}

void TranscriptEdgeFade::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    refresh();
}

void TranscriptEdgeFade::setProgress(qreal progress)
{
    if (qFuzzyCompare(m_progress + 1, progress + 1))
        return;
    m_progress = progress;
    refresh();
}

void TranscriptEdgeFade::setReduceTransparency(bool reduceTransparency)
{
    if (m_reduceTransparency == reduceTransparency)
        return;
    m_reduceTransparency = reduceTransparency;
    refresh();
}

qreal TranscriptEdgeFade::fadeHeight(qreal progress, bool reduceTransparency)
{
    if (reduceTransparency || !(progress > 0))
        return 0;
    return qMin<qreal>(progress, 1) * kMaxFadeHeight;
}

qreal TranscriptEdgeFade::currentFadeHeight() const
{
    return m_enabled ? fadeHeight(m_progress, m_reduceTransparency) : 0;
}

bool TranscriptEdgeFade::isMasking() const
{
    return m_effect != nullptr;
}

void TranscriptEdgeFade::refresh()
{
    if (!m_content)
        return;
    const qreal height = currentFadeHeight();
    if (height <= 0) {
        // Unmasked: no effect at all, so scrolling costs nothing extra.
        if (m_effect) {
            m_content->setGraphicsEffect(nullptr);
            m_effect = nullptr;
        }
        return;
    }
    if (!m_effect) {
        m_effect = new RestingOpacityEffect(m_content);
        m_effect->setOpacity(1.0);
        m_content->setGraphicsEffect(m_effect);
    }
    // Transparent at the top edge, opaque from `height` down (the pad spread keeps the rest opaque).
    QLinearGradient mask(0, 0, 0, height);
    mask.setColorAt(0, QColor(0, 0, 0, 0));
    mask.setColorAt(1, QColor(0, 0, 0, 255));
    m_effect->setOpacityMask(QBrush(mask));
}
