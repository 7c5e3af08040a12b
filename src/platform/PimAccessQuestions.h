#pragma once

#include "platform/PimStore.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <map>

// The access questions of the process, one at a time and one per kind: a second ask for a kind
// whose question is still open asks nothing and gets the same answer, so requests that arrive
// together (two tiles, a tile and the agent) show the person one question; an ask for another
// kind waits until the open question is answered. GUI thread only.
class PimAccessQuestions : public QObject
{
    Q_OBJECT
public:
    using Asker = std::function<QCoro::Task<bool>(PimEntity)>;

    static PimAccessQuestions& shared();

    // Asks through `asker`, once no other question is open, unless a question for `entity` is
    // open; true when access was allowed.
    QCoro::Task<bool> ask(PimEntity entity, Asker asker);
    bool isOpen(PimEntity entity) const;
    // Open, or waiting for another kind's question to be answered first.
    bool isPending(PimEntity entity) const;

private:
    bool isAnyOpen() const;

signals:
    void answered(PimEntity entity, bool granted);

private:
    using QObject::QObject;

    std::map<PimEntity, bool> m_open;     // kind → question open
    std::map<PimEntity, bool> m_answers;  // kind → the last answer given
    std::map<PimEntity, int> m_waiting;   // kind → asks waiting for another kind's answer
};
