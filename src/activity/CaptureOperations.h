#pragma once

#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class ActivityViewModel;

// The activity model's note and project operations as the main window calls them. The window
// binds them to its ActivityViewModel; an operation that is not bound fails (false, nothing),
// so the window reports it like any refused request. Every operation takes the base URL and
// token its caller read when the user acted.
struct CaptureOperations
{
    template<typename Result, typename... Args>
    using Operation = std::function<QCoro::Task<Result>(CancelToken, QUrl, QString, Args...)>;

    Operation<bool, ProactiveInboxItem> dismissActionCard;
    Operation<bool, QString, QString, QString> fileCapture; // capture id, project id, section
    Operation<bool, QString> unfileCapture;
    Operation<bool, QString> archiveCapture; // archives a capture, dismisses any other item
    Operation<bool, QString> unarchiveCapture;
    Operation<bool, QString> deleteCapture;
    Operation<std::optional<ProactiveInboxItem>, QString> restoreCapture;
    Operation<bool, QString> processCaptures;
    Operation<std::optional<CaptureProject>, QString> createCaptureProject;
    Operation<bool, QString, QString, QString, QStringList, std::optional<QStringList>> updateCapture;
    Operation<void> fetchCaptureProjects;
    Operation<void> loadArchivedInbox;
    Operation<void> loadDeletedVaultItems;
    Operation<void, QString, QStringList> fetchPatternWorkspace; // project id, scoped project ids
    Operation<void, QString> loadMoreWorkspaceCaptures;
    Operation<bool, QString, QString, QString> createVaultFolder; // project id, parent path, name
    Operation<bool, QString, QString, QString> moveVaultFolder;   // project id, folder path, new parent
    Operation<bool, QString, QString> deleteVaultFolder;          // project id, folder path
    Operation<bool, QString> deleteCaptureProject;
    Operation<bool, QStringList> reorderCaptureProjects;
    // The activity model's capture with this id, if it knows one.
    std::function<std::optional<ProactiveInboxItem>(const QString&)> captureItem;
    // Inserts or replaces a capture from a creation row; false when the row has no capture id.
    std::function<bool(const QJsonObject&)> upsertCaptureFromCreateRow;

    // The operations the activity model offers today: dismissing proactive entries. The note,
    // project and folder operations are bound as the model gains them.
    static CaptureOperations forActivityModel(ActivityViewModel* model);

    // Runs a bound operation; an unbound one yields `fallback`.
    template<typename Result, typename... Args>
    static QCoro::Task<Result> run(const Operation<Result, Args...>& operation, Result fallback, CancelToken token,
                                   QUrl baseURL, QString authToken, Args... args)
    {
        const Operation<Result, Args...> held = operation;
        if (!held)
            co_return fallback;
        QCoro::Task<Result> running = held(token, baseURL, authToken, args...);
        Result result = co_await token.task(std::move(running));
        co_return result;
    }

    template<typename... Args>
    static QCoro::Task<> runVoid(const Operation<void, Args...>& operation, CancelToken token, QUrl baseURL,
                                 QString authToken, Args... args)
    {
        const Operation<void, Args...> held = operation;
        if (!held)
            co_return;
        QCoro::Task<> running = held(token, baseURL, authToken, args...);
        co_await token.task(std::move(running));
    }
};
