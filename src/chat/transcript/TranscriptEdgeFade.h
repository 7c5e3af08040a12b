#pragma once

#include <QObject>
#include <QPointer>

class QGraphicsOpacityEffect;
class QWidget;

// Fades out the top edge of the scrolling transcript: the further it is scrolled down
// (`progress` 0 to 1), the taller the band, up to 26 points, in which the content fades from
// invisible at the very top to fully visible. Off, at no progress, or with reduced transparency,
// the content is drawn unmasked.
class TranscriptEdgeFade : public QObject
{
    Q_OBJECT
public:
    static constexpr qreal kMaxFadeHeight = 26;

    // Masks `content` (the transcript's viewport); owned by it.
    explicit TranscriptEdgeFade(QWidget* content);

    void setEnabled(bool enabled);
    void setProgress(qreal progress);
    // The desktop's reduce-transparency setting (off where the desktop has none).
    void setReduceTransparency(bool reduceTransparency);

    bool isEnabled() const { return m_enabled; }
    qreal progress() const { return m_progress; }

    // Height of the fade band for these inputs.
    static qreal fadeHeight(qreal progress, bool reduceTransparency);
    // The band drawn now: 0 when off.
    qreal currentFadeHeight() const;
    // The content is drawn through the mask.
    bool isMasking() const;

private:
    void refresh();

    QPointer<QWidget> m_content;
    QPointer<QGraphicsOpacityEffect> m_effect;
    bool m_enabled = true;
    qreal m_progress = 0;
    bool m_reduceTransparency = false;
};
