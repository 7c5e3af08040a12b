#pragma once

#include "platform/AppClock.h"

#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Thrown from an await of a cancelled token. Deliberately not a std::exception, so generic
// error handlers in feature code never swallow it.
struct TaskCancelled
{
};

namespace detail {

// Resumes a suspended coroutine once, always from the event loop, so a coroutine never
// continues inside a signal emission or inside its owner's destructor.
class Resumer
{
public:
    explicit Resumer(std::coroutine_handle<> handle) : m_handle(handle) {}
    void fire();

private:
    std::coroutine_handle<> m_handle;
    bool m_fired = false;
};

} // namespace detail

// Cancellation state shared by a running task and its owner. Awaits that go through the
// token resume promptly when it is cancelled and then throw TaskCancelled, so the code
// after a cancelled await never runs. A reply awaited through it ends when its ScopedReply lets
// it go.
class CancelToken
{
public:
    CancelToken();
    static CancelToken finishedToken();

    bool isCancelled() const;
    bool isFinished() const;
    void throwIfCancelled() const;
    void cancel() const;

    using HookId = quint64;
    HookId onCancel(std::function<void()> hook) const;
    void removeHook(HookId id) const;

    // Awaitables. Each throws TaskCancelled when the token is cancelled, before or during the wait.
    class ReplyAwaiter;
    class SleepAwaiter;
    template<typename T> class FutureAwaiter;
    class SignalAwaiter;

    ReplyAwaiter reply(QNetworkReply* reply) const;
    // On the application's clock unless given another (tests step a ManualClock).
    SleepAwaiter sleep(std::chrono::milliseconds duration, AppClock& clock = AppClock::system()) const;
    // The one awaitable that does not throw: a cancel only ends the sleep early, for a wait whose
    // cancel is routine (an exception's unwinding reads tables that then stay in memory).
    SleepAwaiter sleepEndingOnCancel(std::chrono::milliseconds duration, AppClock& clock = AppClock::system()) const;
    template<typename T> FutureAwaiter<T> future(QFuture<T> future) const;
    template<typename Object, typename Signal> SignalAwaiter signal(Object* object, Signal signal) const;

    // Awaits a child task to its end, then checks for cancellation. The child should take this
    // token itself so that it stops early too.
    template<typename T> QCoro::Task<T> task(QCoro::Task<T> child) const { return awaitChild(*this, std::move(child)); }

    void markFinished() const;

private:
    struct State;
    template<typename T> static QCoro::Task<T> awaitChild(CancelToken token, QCoro::Task<T> child);

    std::shared_ptr<State> d;
};

struct CancelToken::State
{
    bool cancelled = false;
    bool finished = false;
    HookId nextHook = 1;
    std::vector<std::pair<HookId, std::function<void()>>> hooks;
};

// Base for awaiters: registers a cancel hook while suspended and resumes once.
class SuspensionBase
{
protected:
    explicit SuspensionBase(CancelToken token) : m_token(std::move(token)) {}
    ~SuspensionBase();

    void suspendOn(std::coroutine_handle<> handle, std::function<void()> onCancel);
    void resume() { if (m_resumer) m_resumer->fire(); }
    void finish();

    CancelToken m_token;

private:
    std::shared_ptr<detail::Resumer> m_resumer;
    CancelToken::HookId m_hook = 0;
};

class CancelToken::ReplyAwaiter : public SuspensionBase
{
public:
    ReplyAwaiter(CancelToken token, QNetworkReply* reply) : SuspensionBase(std::move(token)), m_reply(reply) {}
    bool await_ready() const { return m_token.isCancelled() || !m_reply || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle);
    QNetworkReply* await_resume();

private:
    QPointer<QNetworkReply> m_reply;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
};

class CancelToken::SleepAwaiter : public SuspensionBase
{
public:
    SleepAwaiter(CancelToken token, std::chrono::milliseconds duration, AppClock& clock, bool throwsOnCancel = true)
        : SuspensionBase(std::move(token)), m_duration(duration), m_clock(clock), m_throwsOnCancel(throwsOnCancel) {}
    bool await_ready() const { return m_token.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume();

private:
    std::chrono::milliseconds m_duration;
    AppClock& m_clock;
    bool m_throwsOnCancel;
    // The scheduled wake-up's context: deleting it cancels the wake-up.
    std::unique_ptr<QObject> m_wake;
};

class CancelToken::SignalAwaiter : public SuspensionBase
{
public:
    SignalAwaiter(CancelToken token, QObject* object, std::function<QMetaObject::Connection(std::function<void()>)> connector)
        : SuspensionBase(std::move(token)), m_object(object), m_connector(std::move(connector)) {}
    bool await_ready() const { return m_token.isCancelled() || !m_object; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume();

private:
    QPointer<QObject> m_object;
    std::function<QMetaObject::Connection(std::function<void()>)> m_connector;
    QMetaObject::Connection m_signal;
    QMetaObject::Connection m_destroyed;
};

template<typename T>
class CancelToken::FutureAwaiter : public SuspensionBase
{
public:
    FutureAwaiter(CancelToken token, QFuture<T> future) : SuspensionBase(std::move(token)), m_future(std::move(future)) {}
    bool await_ready() const { return m_token.isCancelled() || m_future.isFinished(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_watcher = std::make_unique<QFutureWatcher<T>>();
        QObject::connect(m_watcher.get(), &QFutureWatcherBase::finished, m_watcher.get(), [this] { resume(); });
        suspendOn(handle, [this] { m_watcher->disconnect(); resume(); });
        m_watcher->setFuture(m_future);
    }
    T await_resume()
    {
        finish();
        m_watcher.reset();
        m_token.throwIfCancelled();
        if constexpr (!std::is_void_v<T>)
            return m_future.result();
    }

private:
    QFuture<T> m_future;
    std::unique_ptr<QFutureWatcher<T>> m_watcher;
};

template<typename T>
CancelToken::FutureAwaiter<T> CancelToken::future(QFuture<T> future) const
{
    return FutureAwaiter<T>(*this, std::move(future));
}

template<typename Object, typename Signal>
CancelToken::SignalAwaiter CancelToken::signal(Object* object, Signal signal) const
{
    return SignalAwaiter(*this, object, [object, signal](std::function<void()> slot) {
        return QObject::connect(object, signal, object, [slot = std::move(slot)](auto&&...) { slot(); });
    });
}

template<typename T>
QCoro::Task<T> CancelToken::awaitChild(CancelToken token, QCoro::Task<T> child)
{
    token.throwIfCancelled();
    if constexpr (std::is_void_v<T>) {
        co_await std::move(child);
        token.throwIfCancelled();
    } else {
        T value = co_await std::move(child);
        token.throwIfCancelled();
        co_return value;
    }
}

// Holds a reply for the length of a coroutine. The manager that made the reply may delete it
// first (its owner went away), so the pointer is guarded. A finished reply is released with
// deleteLater; one still running (its wait was cancelled) is deleted at once, which ends its
// request: an abort would race a failure its network thread may already have queued. The frame
// that holds it only runs when resumed from the event loop, never inside the reply's signals.
class ScopedReply
{
public:
    explicit ScopedReply(QNetworkReply* reply = nullptr) : m_reply(reply) {}
    ~ScopedReply() { reset(); }
    ScopedReply(ScopedReply&& other) noexcept : m_reply(std::exchange(other.m_reply, nullptr)) {}
    ScopedReply& operator=(ScopedReply&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_reply = std::exchange(other.m_reply, nullptr);
        }
        return *this;
    }
    ScopedReply(const ScopedReply&) = delete;
    ScopedReply& operator=(const ScopedReply&) = delete;

    QNetworkReply* get() const { return m_reply.data(); }
    QNetworkReply* operator->() const { return m_reply.data(); }
    explicit operator bool() const { return !m_reply.isNull(); }
    void reset()
    {
        QNetworkReply* reply = m_reply.data();
        m_reply = nullptr;
        if (!reply)
            return;
        if (reply->isFinished())
            reply->deleteLater();
        else
            delete reply;
    }

private:
    QPointer<QNetworkReply> m_reply;
};

// What a streaming reply buffers ahead of its reader.
inline constexpr qint64 kStreamReplyReadBufferBytes = 1024 * 1024;

// Holds a streaming reply: closing it, or leaving its scope, ends the reply without letting its
// last signals reach the reader. It is ended as ScopedReply ends one, never aborted: Qt 6.4 warns
// when a failure its network thread had already queued reaches an aborted reply. A reply that
// has failed or finished may be inside its own signal, so it is released with deleteLater; any
// other is deleted at once, which ends its request and drops what was queued for it, so close
// it only from the event loop (as a reading coroutine runs), never from its readyRead or headers.
// Only the reader's wake-ups are cut: the reply's own link to its network thread must stay, or
// its request is never ended and keeps its connection.
struct ScopedStreamReply
{
    QNetworkReply* reply = nullptr;
    QPointer<QTimer> wakes;

    ScopedStreamReply() = default;
    ScopedStreamReply(const ScopedStreamReply&) = delete;
    ScopedStreamReply& operator=(const ScopedStreamReply&) = delete;
    ~ScopedStreamReply() { close(); }

    // Holds `opened` and starts `wake` whenever it has headers, data or has finished, so one
    // awaited timeout covers every kind of progress.
    void open(QNetworkReply* opened, QTimer& wake)
    {
        close();
        reply = opened;
        wakes = &wake;
        // The reader takes a slice per turn of the event loop: a faster sender waits in the
        // socket, not in this process's memory.
        reply->setReadBufferSize(kStreamReplyReadBufferBytes);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &wake, qOverload<>(&QTimer::start));
        QObject::connect(reply, &QNetworkReply::readyRead, &wake, qOverload<>(&QTimer::start));
        QObject::connect(reply, &QNetworkReply::finished, &wake, qOverload<>(&QTimer::start));
    }

    void close()
    {
        QNetworkReply* ending = std::exchange(reply, nullptr);
        const QPointer<QTimer> wake = std::exchange(wakes, nullptr);
        if (!ending)
            return;
        if (wake)
            QObject::disconnect(ending, nullptr, wake.data(), nullptr);
        if (ending->isFinished() || ending->error() != QNetworkReply::NoError)
            ending->deleteLater();
        else
            delete ending;
    }
};

// A task held in a field of its owner. Starting it again cancels the previous run; destroying
// it (with its owner) cancels the run. The body gets the run's token and must await through it.
class OwnedTask
{
public:
    OwnedTask() = default;
    ~OwnedTask() { cancel(); }
    OwnedTask(const OwnedTask&) = delete;
    OwnedTask& operator=(const OwnedTask&) = delete;

    template<typename Body>
    void start(Body body)
    {
        cancel();
        m_token = CancelToken();
        launch(m_token, std::move(body));
    }

    void cancel() { m_token.cancel(); }

    // A fresh token counts as finished until something is started with it.
    bool isRunning() const { return !m_token.isCancelled() && !m_token.isFinished(); }

private:
    template<typename Body>
    static QCoro::Task<> launch(CancelToken token, Body body)
    {
        // `body` lives in this frame, so the captures of a lambda body outlive its suspensions.
        try {
            co_await body(token);
        } catch (const TaskCancelled&) {
        } catch (const std::exception& error) {
            reportUnhandled(error.what());
        }
        token.markFinished();
    }
    static void reportUnhandled(const char* what);

    CancelToken m_token = CancelToken::finishedToken();
};
