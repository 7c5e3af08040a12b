#include "knowledge/KnowledgeStatusLine.h"

#include <cmath>

void KnowledgeStatusLine::set(const QString& message, std::optional<double> pinSeconds, const QDateTime& now)
{
    m_text = message;
    if (message.trimmed().isEmpty()) {
        m_pinUntil.reset();
        return;
    }
    const double seconds = pinSeconds.value_or(kDefaultPinSeconds);
    m_pinUntil = now.addMSecs(std::isfinite(seconds) ? qint64(std::llround(seconds * 1000.0)) : 0);
}

void KnowledgeStatusLine::show(const QString& message, const QDateTime& now)
{
    if (m_pinUntil) {
        if (now < *m_pinUntil)
            return;
        m_pinUntil.reset();
    }
    if (message.trimmed().isEmpty())
        return;
    m_text = message;
}

void KnowledgeStatusLine::clearExpiredPin(const QDateTime& now)
{
    if (m_pinUntil && now < *m_pinUntil)
        return;
    m_pinUntil.reset();
    m_text.clear();
}
