#include "design/MotionCrossFade.h"

#include "design/MotionAnimation.h"
#include "design/OffsetOpacityEffect.h"

#include <QApplication>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

namespace MotionCrossFade {

QVariantAnimation* play(QWidget* leaving, QWidget* entering, const MotionAnimation& motion)
{
    if (!leaving)
        return nullptr;
    if (!entering || motion.durationMs() <= 0) {
        leaving->hide();
        leaving->deleteLater();
        return nullptr;
    }
    if (QWidget* focused = QApplication::focusWidget(); focused && leaving->isAncestorOf(focused))
        focused->clearFocus();
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    leaving->raise();
    auto* fadingOut = new OffsetOpacityEffect(leaving);
    leaving->setGraphicsEffect(fadingOut);
    auto* fadingIn = new OffsetOpacityEffect(entering);
    fadingIn->setOpacity(0);
    entering->setGraphicsEffect(fadingIn);

    auto* animation = new QVariantAnimation(leaving);
    motion.apply(animation);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Another change may replace either effect before this one ends.
    const QPointer<OffsetOpacityEffect> in(fadingIn);
    const QPointer<OffsetOpacityEffect> out(fadingOut);
    QObject::connect(animation, &QVariantAnimation::valueChanged, leaving, [in, out](const QVariant& value) {
        const qreal progress = std::clamp(value.toReal(), 0.0, 1.0);
        if (in)
            in->setOpacity(progress);
        if (out)
            out->setOpacity(1.0 - progress);
    });
    const QPointer<QWidget> shown(entering);
    QObject::connect(animation, &QVariantAnimation::finished, leaving, [leaving, shown, in] {
        if (shown && in && shown->graphicsEffect() == in)
            shown->setGraphicsEffect(nullptr);
        leaving->hide();
        leaving->deleteLater();
    });
    animation->start();
    return animation;
}

} // namespace MotionCrossFade
