#pragma once

#include <QEvent>
#include <QObject>

// Counts the events of one type a watched object receives; install it as an event filter.
class EventTypeCounter : public QObject
{
public:
    explicit EventTypeCounter(QEvent::Type type)
        : m_type(type)
    {
    }

    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == m_type)
            ++count;
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
};
