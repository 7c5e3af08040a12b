#pragma once

#include "platform/OwnedTask.h"

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <functional>
#include <utility>

// `co_await QuietSignalWait(token, object, &Object::signal)`: the await of `token.signal()`, except
// that a cancel ends it with false instead of throwing TaskCancelled. For a loop that is cancelled
// often (a stream reopened on each tab change), which returns on false: a throw's unwinding reads
// the program's unwinding tables into memory. Resumes from the event loop, as every token await.
class QuietSignalWait : public SuspensionBase
{
public:
    template<typename Object, typename Signal>
    QuietSignalWait(CancelToken token, Object* object, Signal signal)
        : SuspensionBase(std::move(token)), m_object(object), m_connect([object, signal](std::function<void()> slot) {
            return QObject::connect(object, signal, object, [slot = std::move(slot)](auto&&...) { slot(); });
        })
    {
    }
    ~QuietSignalWait() { disconnect(); }

    bool await_ready() const { return m_token.isCancelled() || !m_object; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_signal = m_connect([this] { resume(); });
        m_destroyed = QObject::connect(m_object.data(), &QObject::destroyed, [this] { resume(); });
        suspendOn(handle, [this] {
            QObject::disconnect(m_signal);
            resume();
        });
    }
    // True when the signal came (or its sender went), false when the token was cancelled.
    bool await_resume()
    {
        finish();
        disconnect();
        return !m_token.isCancelled();
    }

private:
    void disconnect()
    {
        QObject::disconnect(m_signal);
        QObject::disconnect(m_destroyed);
    }

    QPointer<QObject> m_object;
    std::function<QMetaObject::Connection(std::function<void()>)> m_connect;
    QMetaObject::Connection m_signal;
    QMetaObject::Connection m_destroyed;
};
