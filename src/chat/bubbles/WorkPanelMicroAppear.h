#pragma once

#include "design/MotionContext.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QWidget;

// The once-per-panel fade-in of a tool work panel: when the panel first comes on screen with
// the fade enabled it goes from transparent to opaque (ease-out, 0.12 s, or 0.08 s when motion
// is suppressed), then reports that it is fully shown. Disabled, it shows the panel at once and
// reports that straight away. Reports at most once.
class WorkPanelMicroAppear : public QObject
{
    Q_OBJECT
public:
    WorkPanelMicroAppear(QWidget* target, bool enabled, const MotionContext& context,
                         std::function<void()> onMaterialized = {});

    // A change to false completes at once; a change to true does nothing.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    double progress() const { return m_progress; }
    bool isStarted() const { return m_started; }
    bool isCompleted() const { return m_completed; }
    // The opacity the content is drawn at now.
    double contentOpacity() const;
    double duration() const { return m_duration; }

    // The content came on screen.
    void start();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reveal();
    void complete();
    void applyOpacity();

    QPointer<QWidget> m_target;
    bool m_enabled;
    MotionContext m_context;
    std::function<void()> m_onMaterialized;
    double m_progress = 0;
    bool m_started = false;
    bool m_completed = false;
    double m_duration = 0.12;
    QPointer<QGraphicsOpacityEffect> m_effect;
    QPointer<QVariantAnimation> m_animation;
};
