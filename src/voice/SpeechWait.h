#pragma once

#include "platform/OwnedTask.h"

#include <QObject>

#include <memory>

// A one-shot wait of speech output: resolved exactly once with true or false; later resolves
// change nothing. `timedOut` records that a deadline, not the awaited event, resolved it.
class SpeechWait : public QObject
{
    Q_OBJECT
public:
    void resolve(bool value, bool byDeadline = false)
    {
        if (m_done)
            return;
        m_done = true;
        m_value = value;
        m_timedOut = byDeadline;
        emit resolved();
    }
    bool isDone() const { return m_done; }
    bool value() const { return m_value; }
    bool timedOut() const { return m_timedOut; }

    static std::shared_ptr<SpeechWait> make() { return std::make_shared<SpeechWait>(); }

    // The resolved value, waiting when needed.
    static QCoro::Task<bool> await(CancelToken token, std::shared_ptr<SpeechWait> wait)
    {
        if (!wait->isDone())
            co_await token.signal(wait.get(), &SpeechWait::resolved);
        co_return wait->value();
    }

signals:
    void resolved();

private:
    bool m_done = false;
    bool m_value = false;
    bool m_timedOut = false;
};
