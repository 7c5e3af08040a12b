#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QHash>

#include <functional>

class QVariantAnimation;
class QWidget;

// The one clock the feed's breathing rows share. Each row keeps the time it began to breathe,
// so each breathes in its own phase as it would on an animation of its own; the clock ticks with
// Qt's animation frames while any row breathes and asks only the rows inside the list's visible
// part to paint again. A busy feed holds hundreds of working rows, nearly all scrolled away.
class ActivityFeedPulseClock : public QObject
{
    Q_OBJECT
public:
    // A row's repaint for one frame.
    using Frame = std::function<void()>;
    // The list's visible part in the coordinates of the rows' parent; empty when none shows.
    using VisibleArea = std::function<QRect()>;

    explicit ActivityFeedPulseClock(VisibleArea visibleArea, QObject* parent = nullptr);
    ~ActivityFeedPulseClock() override;

    // Milliseconds on the clock; a row's phase counts from the time it joined.
    qint64 nowMs() const { return m_clock.elapsed(); }
    // `row` is the widget laid out in the list (the breathing line's row).
    void join(const QObject* key, QWidget* row, Frame frame);
    void leave(const QObject* key);
    bool contains(const QObject* key) const { return m_members.contains(key); }
    bool isTicking() const;

    // The breath's depth at `elapsedMs` into it: 1 at rest, down to 1 - depth mid-breath.
    static double pulseValue(qint64 elapsedMs, qint64 periodMs, double depth);

private:
    void tick();

    struct Member
    {
        QPointer<QWidget> row;
        Frame frame;
    };
    VisibleArea m_visibleArea;
    QElapsedTimer m_clock;
    QHash<const QObject*, Member> m_members;
    QPointer<QVariantAnimation> m_driver;
};
