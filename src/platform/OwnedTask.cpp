#include "platform/OwnedTask.h"

#include "platform/Log.h"

KAVO_LOGGING_CATEGORY(lcOwnedTask, "OwnedTask")

void detail::Resumer::fire()
{
    if (m_fired)
        return;
    m_fired = true;
    const auto handle = m_handle;
    // Queued to the current thread's event loop.
    QTimer::singleShot(0, Qt::PreciseTimer, [handle] { handle.resume(); });
}

CancelToken::CancelToken()
    : d(std::make_shared<State>())
{
}

CancelToken CancelToken::finishedToken()
{
    CancelToken token;
    token.markFinished();
    return token;
}

bool CancelToken::isCancelled() const { return d->cancelled; }
bool CancelToken::isFinished() const { return d->finished; }
void CancelToken::markFinished() const { d->finished = true; }

void CancelToken::throwIfCancelled() const
{
    if (d->cancelled)
        throw TaskCancelled{};
}

void CancelToken::cancel() const
{
    if (d->cancelled)
        return;
    d->cancelled = true;
    // Hooks may remove themselves while running; run a detached copy.
    auto hooks = std::move(d->hooks);
    d->hooks.clear();
    for (auto& [id, hook] : hooks)
        hook();
}

CancelToken::HookId CancelToken::onCancel(std::function<void()> hook) const
{
    const HookId id = d->nextHook++;
    d->hooks.emplace_back(id, std::move(hook));
    return id;
}

void CancelToken::removeHook(HookId id) const
{
    std::erase_if(d->hooks, [id](const auto& entry) { return entry.first == id; });
}

CancelToken::ReplyAwaiter CancelToken::reply(QNetworkReply* reply) const
{
    return ReplyAwaiter(*this, reply);
}

CancelToken::SleepAwaiter CancelToken::sleep(std::chrono::milliseconds duration, AppClock& clock) const
{
    return SleepAwaiter(*this, duration, clock);
}

CancelToken::SleepAwaiter CancelToken::sleepEndingOnCancel(std::chrono::milliseconds duration, AppClock& clock) const
{
    return SleepAwaiter(*this, duration, clock, false);
}

SuspensionBase::~SuspensionBase()
{
    finish();
}

void SuspensionBase::suspendOn(std::coroutine_handle<> handle, std::function<void()> onCancel)
{
    m_resumer = std::make_shared<detail::Resumer>(handle);
    m_hook = m_token.onCancel(std::move(onCancel));
}

void SuspensionBase::finish()
{
    if (m_hook) {
        m_token.removeHook(m_hook);
        m_hook = 0;
    }
}

void CancelToken::ReplyAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    QNetworkReply* reply = m_reply.data();
    m_finished = QObject::connect(reply, &QNetworkReply::finished, reply, [this] { resume(); });
    m_destroyed = QObject::connect(reply, &QObject::destroyed, [this] { resume(); });
    // Not aborted here: its network thread may already have queued the reply's failure, which
    // Qt then delivers to the aborted reply as a second error (and warns). Its ScopedReply
    // deletes it, which ends the request and drops whatever was queued for it.
    suspendOn(handle, [this] { resume(); });
}

QNetworkReply* CancelToken::ReplyAwaiter::await_resume()
{
    finish();
    QObject::disconnect(m_finished);
    QObject::disconnect(m_destroyed);
    m_token.throwIfCancelled();
    return m_reply.data();
}

void CancelToken::SleepAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_wake = std::make_unique<QObject>();
    suspendOn(handle, [this] {
        m_wake.reset();
        resume();
    });
    m_clock.schedule(m_duration.count(), m_wake.get(), [this] { resume(); });
}

void CancelToken::SleepAwaiter::await_resume()
{
    finish();
    m_wake.reset();
    if (m_throwsOnCancel)
        m_token.throwIfCancelled();
}

void CancelToken::SignalAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_signal = m_connector([this] { resume(); });
    m_destroyed = QObject::connect(m_object.data(), &QObject::destroyed, [this] { resume(); });
    suspendOn(handle, [this] {
        QObject::disconnect(m_signal);
        resume();
    });
}

void CancelToken::SignalAwaiter::await_resume()
{
    finish();
    QObject::disconnect(m_signal);
    QObject::disconnect(m_destroyed);
    m_token.throwIfCancelled();
}

void OwnedTask::reportUnhandled(const char* what)
{
    qCWarning(lcOwnedTask) << "task ended with an error:" << what;
}
