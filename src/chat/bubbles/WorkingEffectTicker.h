#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class QWidget;

// The one frame clock of the looping working effects (sheen, glint, pulse). A view subscribes
// only while it is visible and animating; the single timer runs only while someone is
// subscribed and repaints at most 60 times a second. Phases come from the wall clock, so every
// effect on screen moves in step and no view keeps a counter.
class WorkingEffectTicker : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFrameIntervalMs = 17;

    // The frame clock of the looping effects.
    static WorkingEffectTicker& shared();
    // The once-a-second clock of rows that show elapsed time.
    static WorkingEffectTicker& everySecond();

    explicit WorkingEffectTicker(QObject* parent = nullptr, int intervalMs = kFrameIntervalMs);

    void subscribe(QWidget* view);
    void unsubscribe(QWidget* view);
    // Subscribes while `animating` and the view is visible, else unsubscribes.
    void follow(QWidget* view, bool animating);
    bool isSubscribed(const QWidget* view) const;
    int subscriberCount() const;
    bool isRunning() const { return m_timer.isActive(); }
    int tickCount() const { return m_ticks; }

    // Seconds since 2001-01-01 00:00:00 UTC.
    double now() const;
    // Tests pin the clock.
    void setTimeOverride(std::optional<double> seconds) { m_timeOverride = seconds; }

    // Runs one frame at once (tests).
    void tick();

signals:
    void ticked();

private:
    QTimer m_timer;
    QList<QPointer<QWidget>> m_subscribers;
    std::optional<double> m_timeOverride;
    int m_ticks = 0;
};
