#include "window/InlineStatusLine.h"

InlineStatusLine::InlineStatusLine(QObject* parent)
    : QObject(parent)
{
}

void InlineStatusLine::show(const QString& message, TrustSeverity severity)
{
    m_status = InlineStatusBanner::Status{message, severity};
    const quint64 generation = ++m_generation;
    m_clock->schedule(m_lifetime.count(), this, [this, generation] {
        if (generation != m_generation)
            return;
        m_status.reset();
        emit changed();
    });
    emit changed();
}

void InlineStatusLine::dismiss()
{
    ++m_generation;
    m_status.reset();
    emit changed();
}
