#pragma once

#include "platform/PimStore.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <map>

// The open access questions of the process, one per kind: a second ask for a kind whose question
// is still open asks nothing and gets the same answer, so requests that arrive together (two
// tiles, a tile and the agent) show the person one question. GUI thread only.
class PimAccessQuestions : public QObject
{
    Q_OBJECT
public:
    using Asker = std::function<QCoro::Task<bool>(PimEntity)>;

    static PimAccessQuestions& shared();

    // Asks through `asker` unless a question for `entity` is open; true when access was allowed.
    QCoro::Task<bool> ask(PimEntity entity, Asker asker);
    bool isOpen(PimEntity entity) const;

signals:
    void answered(PimEntity entity, bool granted);

private:
    using QObject::QObject;

    std::map<PimEntity, bool> m_open;     // kind → question open
    std::map<PimEntity, bool> m_answers;  // kind → the last answer given
};
