#include "window/InlineStatusLine.h"

InlineStatusLine::InlineStatusLine(QObject* parent)
    : QObject(parent)
{
}

void InlineStatusLine::show(const QString& message, TrustSeverity severity)
{
    m_status = InlineStatusBanner::Status{message, severity};
    const quint64 generation = ++m_generation;
    m_dismissTask.start([this, generation](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(m_lifetime);
        if (generation != m_generation)
            co_return;
        m_status.reset();
        emit changed();
    });
    emit changed();
}

void InlineStatusLine::dismiss()
{
    m_dismissTask.cancel();
    ++m_generation;
    m_status.reset();
    emit changed();
}
