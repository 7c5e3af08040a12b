#pragma once

#include "platform/OwnedTask.h"

#include <QTest>

#include <functional>
#include <optional>

// Runs a task to its end (bounded) on the test's event loop and hands back its value.
template<typename T>
std::optional<T> awaitTask(std::function<QCoro::Task<T>(CancelToken)> make, int timeoutMs = 30000)
{
    std::optional<T> result;
    OwnedTask task;
    task.start([&result, &make](CancelToken token) -> QCoro::Task<> { result = co_await token.task(make(token)); });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs);
    return result;
}
