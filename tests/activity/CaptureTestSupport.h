#pragma once

#include "activity/ActivityTestSupport.h"
#include "activity/ActivityViewModel.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QTest>

#include <optional>

// Runs one model operation to its end on the test's event loop and returns its result.
template<typename T, typename Make>
T runCaptureTask(Make make)
{
    std::optional<T> result;
    OwnedTask task;
    task.start([&result, &make](CancelToken token) -> QCoro::Task<> { result = co_await token.task(make(token)); });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 15000))
        return T();
    return *result;
}

template<typename Make>
bool runCaptureVoidTask(Make make)
{
    bool done = false;
    OwnedTask task;
    task.start([&done, &make](CancelToken token) -> QCoro::Task<> {
        co_await token.task(make(token));
        done = true;
    });
    return QTest::qWaitFor([&] { return done; }, 15000);
}

// A note stored in the stand-in; its reply row ("capture").
inline QJsonObject storeStandinNote(const ActivityStandin& standin, const QString& title, const QString& extraJSON = {})
{
    const QString body = QStringLiteral("{'text':'%1','title':'%1','source':'vault','metadata':{'allow_duplicate':true}%2}")
                             .arg(title, extraJSON);
    return standin.send("POST", QStringLiteral("captures"), body).body.value(QStringLiteral("capture")).toObject();
}

inline QString storeStandinProject(const ActivityStandin& standin, const QString& name)
{
    return standin.send("POST", QStringLiteral("capture_projects"), QStringLiteral("{'name':'%1'}").arg(name))
        .body.value(QStringLiteral("project"))
        .toObject()
        .value(QStringLiteral("id"))
        .toString();
}

inline QStringList captureListIDs(const QList<ProactiveInboxItem>& items)
{
    QStringList ids;
    for (const ProactiveInboxItem& item : items)
        ids << item.id;
    return ids;
}
