#pragma once

#include "design/MotionAnimation.h"
#include "design/MotionEffectInputs.h"
#include "design/NestingSafeEffect.h"

#include <QPixmap>

#include <functional>

class QVariantAnimation;

// Shrinks its widget to 95 % about the centre at 85 % opacity while triggered. The size change
// happens at every level; only its animation follows the motion rule (smooth spring, its vivid
// variant, or the instant fade). Installs itself as the widget's graphics effect.
//
// The widget is rendered once into a picture that later paints reuse: any event in the widget's
// tree other than paints and timers (resizes, hover, presses, style and child changes) renders it
// again, and so does invalidateSource(), which the owner calls when it changed a text or an image
// (no event says so). An owner whose tree animates on its own turns the picture off. An owner
// that can paint the picture itself hands over a source painter: QWidget::render first walks every
// widget of the window, which on a big window costs more than the frame.
class CompletionShrink : public NestingSafeEffect
{
    Q_OBJECT
public:
    static constexpr qreal shrunkScale = 0.95;
    static constexpr qreal shrunkOpacity = 0.85;

    explicit CompletionShrink(QWidget* target, const MotionEffectInputs& inputs = {});

    void setTriggered(bool triggered);
    bool isTriggered() const { return m_triggered; }

    // 0 at full size, 1 when shrunk (a spring may pass 1 briefly).
    qreal progress() const { return m_progress; }
    qreal scale() const { return 1.0 - (1.0 - shrunkScale) * m_progress; }
    qreal contentOpacity() const { return 1.0 - (1.0 - shrunkOpacity) * m_progress; }
    std::optional<MotionAnimation> lastAnimation() const { return m_lastAnimation; }
    QVariantAnimation* animation() const { return m_animation; }

    // Paints the widget's picture for a device pixel ratio, or returns a null pixmap when it
    // cannot (the widget is rendered then).
    using SourcePainter = std::function<QPixmap(qreal devicePixelRatio)>;
    void setSourcePainter(SourcePainter painter) { m_sourcePainter = std::move(painter); }

    void invalidateSource();
    void setSourceCached(bool cached);
    bool isSourceCached() const { return m_sourceCached; }
    // How often the widget was rendered into a picture (tests count the work).
    int sourceRenderCount() const { return m_sourceRenderCount; }
    // How many of those pictures came from QWidget::render.
    int widgetRenderCount() const { return m_widgetRenderCount; }

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);

    MotionEffectInputs m_inputs;
    bool m_triggered = false;
    qreal m_progress = 0;
    std::optional<MotionAnimation> m_lastAnimation;
    QVariantAnimation* m_animation = nullptr;
    bool m_sourceCached = true;
    bool m_sourceValid = false;
    QPixmap m_source;
    QPoint m_sourceOffset;
    SourcePainter m_sourcePainter;
    int m_sourceRenderCount = 0;
    int m_widgetRenderCount = 0;
};

CompletionShrink* completionShrink(QWidget* target, bool triggered);
