#pragma once

#include <QObject>

class AppClock;
class KanbanViewModel;

// A beat each second while some task of the board waits for its retry, so every "Retry in …"
// the board shows counts down together and goes when the wait is over. GUI thread only.
class KanbanRetryCountdown : public QObject
{
    Q_OBJECT
public:
    explicit KanbanRetryCountdown(KanbanViewModel* model);

    // The clock of the beats; tests step a manual one.
    void setClock(AppClock& clock);
    bool isRunning() const { return m_scheduled; }

signals:
    void ticked();

private:
    void scheduleIfWaiting();
    void beat();

    KanbanViewModel* m_model;
    AppClock* m_clock;
    bool m_scheduled = false;
};
