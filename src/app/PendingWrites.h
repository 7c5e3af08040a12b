#pragma once

#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class AppClock;

// Rung whenever a writer says one of its writes ended (and by a flush's own timeout).
class PendingWritesDoneBell : public QObject
{
    Q_OBJECT
signals:
    void rung();
};

// Writes of what the user typed that have not reached their store yet: a save waiting out its
// debounce, an edit a field hands on only when it is left, a request under way. Each writer
// registers here while it lives; the quit path leaves the field being typed in and flushes them
// all before the backend stops, so a quit right after typing keeps the last edit. GUI thread only.
class PendingWrites
{
public:
    PendingWrites();
    ~PendingWrites();

    struct Writer
    {
        // Starts what waits at once (no debounce left to run), a failed write tried again too;
        // returns without waiting.
        std::function<void()> flush;
        // Something of the writer's is still waiting or on its way.
        std::function<bool()> isPending;
        // Its last write failed and what it holds is nowhere on disk: waiting for it does not
        // help, and a quit now loses it. Unset reads as false.
        std::function<bool()> hasFailed;
        // What a quit now would lose, as the user knows it ("the note “Seeds”"), one entry per
        // thing; empty when none of it is the user's text. Unset reads as "text you typed".
        std::function<QStringList()> describe;
        // The writer calls writerDone() whenever a write of its ends, so a flush waiting for it
        // wakes then; a writer that does not is looked at again every few milliseconds.
        bool saysWhenDone = false;
    };

    static PendingWrites& shared();

    // Registers `writer` for as long as `owner` lives. What a quit would lose is named in the
    // order of registration; an owner that registers again replaces its writer and goes last.
    void add(QObject* owner, Writer writer);
    // Said by a writer that says when it is done: one of its writes ended. GUI thread.
    void writerDone();
    // Some writer's write is waiting or on its way, and has not failed.
    bool isPending() const;
    // What a quit now would lose: the descriptions of the writers still pending or failed.
    QStringList wouldLose() const;
    // Flushes the writers whose write failed, so they try again now.
    void retryFailed();
    // What is held only in memory because its write failed: the descriptions of the failed
    // writers. A writer trying again after a failure still counts until that write has ended.
    QStringList failing();
    // Rung whenever a writer says one of its writes ended: what failing() reads may have changed.
    PendingWritesDoneBell* bell() const { return m_doneBell.get(); }
    // "a, b and c", as the user is told of what is not saved.
    static QString listed(const QStringList& things);

    // The field the user is typing in is left, so that what it hands on when it loses the
    // keyboard (a settings field's edit) goes to its writer now.
    static void leaveFocusedField();

    // Flushes every writer, then waits without blocking the event loop until none is pending or
    // `limit` has passed on `clock`. True when all ended in time (a failed writer has not).
    QCoro::Task<bool> flushAll(CancelToken token, std::chrono::milliseconds limit, AppClock& clock);

private:
    struct Registered
    {
        QPointer<QObject> owner;
        Writer writer;
        // Its last write failed, and no write of it has ended well since.
        bool failing = false;
    };
    // The writers whose owner still lives, after dropping the others.
    std::vector<Registered*> live();
    // Some writer still pending does not say when it is done.
    bool pendingWriterIsSilent() const;
    // Waits until a writer says it is done or `wait` has passed on `clock`.
    QCoro::Task<> waitForWriterDone(CancelToken token, std::chrono::milliseconds wait, AppClock& clock);

    std::vector<Registered> m_writers;
    std::unique_ptr<PendingWritesDoneBell> m_doneBell;
};
