#include "platform/PimAccessQuestions.h"

#include "platform/OwnedTask.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>
#include <QWindow>

namespace {

// The question's own dialog holds the keys while it is open: a question asked as the one before
// it closes would otherwise leave the window behind it active (the desktop hands the keys back
// to the window the closed one was over), and keys would go to that blocked window.
void keepQuestionActive()
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    QPointer<QWidget> question = application ? QApplication::activeModalWidget() : nullptr;
    if (!question)
        return;
    question->activateWindow();
    QObject::connect(application, &QGuiApplication::focusWindowChanged, question, [question](QWindow* focus) {
        if (!question || !question->isVisible() || !focus || focus == question->windowHandle())
            return;
        const QWidget* over = question->parentWidget() ? question->parentWidget()->window() : nullptr;
        if (over && focus == over->windowHandle())
            question->activateWindow();
    });
}

} // namespace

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

bool PimAccessQuestions::isPending(PimEntity entity) const
{
    const auto waiting = m_waiting.find(entity);
    return isOpen(entity) || (waiting != m_waiting.end() && waiting->second > 0);
}

bool PimAccessQuestions::isAnyOpen() const
{
    for (const auto& [entity, open] : m_open) {
        if (open)
            return true;
    }
    return false;
}

QCoro::Task<bool> PimAccessQuestions::ask(PimEntity entity, Asker asker)
{
    CancelToken token;
    // The other kind's question is answered first: the person meets one question at a time.
    if (!isOpen(entity) && isAnyOpen()) {
        ++m_waiting[entity];
        // However the wait ends, even with the asking task torn down.
        const auto stopWaiting = qScopeGuard([this, entity] { --m_waiting[entity]; });
        while (!isOpen(entity) && isAnyOpen())
            co_await token.signal(this, &PimAccessQuestions::answered);
    }
    if (isOpen(entity)) {
        while (isOpen(entity))
            co_await token.signal(this, &PimAccessQuestions::answered);
        co_return m_answers[entity];
    }
    m_open[entity] = true;
    // A question that ends without an answer (its dialog gone, its task torn down) counts as
    // refused, so the asks waiting on it go on.
    auto unanswered = qScopeGuard([this, entity] {
        m_open[entity] = false;
        m_answers[entity] = false;
        emit answered(entity, false);
    });
    QCoro::Task<bool> asking = asker(entity);
    keepQuestionActive();
    const bool granted = co_await std::move(asking);
    unanswered.dismiss();
    m_open[entity] = false;
    m_answers[entity] = granted;
    emit answered(entity, granted);
    co_return granted;
}
