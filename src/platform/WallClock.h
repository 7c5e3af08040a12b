#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <optional>

// The local time of day, for texts that name it (a greeting). Unlike AppClock, which counts the
// application's own delays, this is the calendar time, and it says when the minute turns so a
// text shown for hours follows the clock. Tests set the time themselves.
class WallClock : public QObject
{
    Q_OBJECT
public:
    // The application's one wall clock.
    static WallClock& shared();

    QDateTime now() const;
    // A fixed time instead of the system's, or the system's again with none. Announces a new minute
    // when the shown minute changes.
    void setOverride(const std::optional<QDateTime>& time);

signals:
    // The minute turned; `now` is the new time.
    void minuteChanged(const QDateTime& now);

private:
    explicit WallClock(QObject* parent);
    void armForNextMinute();
    void announceIfNewMinute();

    QTimer m_timer;
    std::optional<QDateTime> m_override;
    QDateTime m_lastMinute;
};
