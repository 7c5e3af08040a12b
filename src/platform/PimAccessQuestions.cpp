#include "platform/PimAccessQuestions.h"

#include "platform/OwnedTask.h"

#include <QCoreApplication>

PimAccessQuestions& PimAccessQuestions::shared()
{
    static PimAccessQuestions* questions = new PimAccessQuestions(QCoreApplication::instance());
    return *questions;
}

bool PimAccessQuestions::isOpen(PimEntity entity) const
{
    const auto found = m_open.find(entity);
    return found != m_open.end() && found->second;
}

QCoro::Task<bool> PimAccessQuestions::ask(PimEntity entity, Asker asker)
{
    if (isOpen(entity)) {
        CancelToken token;
        while (isOpen(entity))
            co_await token.signal(this, &PimAccessQuestions::answered);
        co_return m_answers[entity];
    }
    m_open[entity] = true;
    bool granted = false;
    try {
        QCoro::Task<bool> asking = asker(entity);
        granted = co_await std::move(asking);
    } catch (...) {
        m_open[entity] = false;
        m_answers[entity] = false;
        emit answered(entity, false);
        throw;
    }
    m_open[entity] = false;
    m_answers[entity] = granted;
    emit answered(entity, granted);
    co_return granted;
}
