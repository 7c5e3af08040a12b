#include "activity/CaptureOperations.h"

#include "activity/ActivityViewModel.h"

#include <QPointer>

namespace {

// Binds one model member: a model that is gone answers `fallback` without a request.
template<typename Result, typename... Args>
CaptureOperations::Operation<Result, Args...> bindCaptureModelOperation(
    QPointer<ActivityViewModel> activity,
    QCoro::Task<Result> (ActivityViewModel::*member)(CancelToken, QUrl, QString, Args...), Result fallback)
{
    return [activity, member, fallback](CancelToken token, QUrl baseURL, QString authToken,
                                        Args... args) -> QCoro::Task<Result> {
        if (!activity)
            co_return fallback;
        QCoro::Task<Result> running = (activity.data()->*member)(token, baseURL, authToken, args...);
        Result result = co_await token.task(std::move(running));
        co_return result;
    };
}

template<typename... Args>
CaptureOperations::Operation<void, Args...> bindCaptureModelLoad(
    QPointer<ActivityViewModel> activity, QCoro::Task<> (ActivityViewModel::*member)(CancelToken, QUrl, QString, Args...))
{
    return [activity, member](CancelToken token, QUrl baseURL, QString authToken, Args... args) -> QCoro::Task<> {
        if (!activity)
            co_return;
        QCoro::Task<> running = (activity.data()->*member)(token, baseURL, authToken, args...);
        co_await token.task(std::move(running));
    };
}

} // namespace

CaptureOperations CaptureOperations::forActivityModel(ActivityViewModel* model)
{
    CaptureOperations operations;
    QPointer<ActivityViewModel> activity(model);
    using Model = ActivityViewModel;
    operations.dismissActionCard = [activity](CancelToken token, QUrl baseURL, QString authToken,
                                              ProactiveInboxItem item) -> QCoro::Task<bool> {
        if (!activity)
            co_return false;
        QCoro::Task<bool> dismissing = activity->dismissActionCard(token, baseURL, authToken, item.id);
        const bool dismissed = co_await token.task(std::move(dismissing));
        co_return dismissed;
    };
    operations.fileCapture = bindCaptureModelOperation(activity, &Model::fileCapture, false);
    operations.unfileCapture = bindCaptureModelOperation(activity, &Model::unfileCapture, false);
    operations.archiveCapture = bindCaptureModelOperation(activity, &Model::archiveCapture, false);
    operations.unarchiveCapture = bindCaptureModelOperation(activity, &Model::unarchiveCapture, false);
    operations.deleteCapture = bindCaptureModelOperation(activity, &Model::deleteCapture, false);
    operations.restoreCapture =
        bindCaptureModelOperation(activity, &Model::restoreCapture, std::optional<ProactiveInboxItem>());
    operations.processCaptures = bindCaptureModelOperation(activity, &Model::processCaptures, false);
    operations.createCaptureProject =
        bindCaptureModelOperation(activity, &Model::createCaptureProject, std::optional<CaptureProject>());
    operations.updateCapture = bindCaptureModelOperation(activity, &Model::updateCapture, false);
    operations.fetchCaptureProjects = bindCaptureModelLoad(activity, &Model::fetchCaptureProjects);
    operations.loadArchivedInbox = bindCaptureModelLoad(activity, &Model::loadArchivedInbox);
    operations.loadDeletedVaultItems = bindCaptureModelLoad(activity, &Model::loadDeletedVaultItems);
    operations.fetchPatternWorkspace = [activity](CancelToken token, QUrl baseURL, QString authToken, QString projectID,
                                                  QStringList scopedProjectIDs) -> QCoro::Task<> {
        if (!activity)
            co_return;
        // The workspace load takes the selected project first, then every other project it scopes.
        QStringList projectIDs;
        if (!projectID.isEmpty())
            projectIDs << projectID;
        for (const QString& scoped : scopedProjectIDs)
            if (!projectIDs.contains(scoped))
                projectIDs << scoped;
        QCoro::Task<> running = activity->fetchPatternWorkspace(token, baseURL, authToken, projectIDs);
        co_await token.task(std::move(running));
    };
    operations.loadMoreWorkspaceCaptures = bindCaptureModelLoad(activity, &Model::loadMoreWorkspaceCaptures);
    operations.createVaultFolder = bindCaptureModelOperation(activity, &Model::createVaultFolder, false);
    operations.moveVaultFolder = bindCaptureModelOperation(activity, &Model::moveVaultFolder, false);
    operations.deleteVaultFolder = bindCaptureModelOperation(activity, &Model::deleteVaultFolder, false);
    operations.deleteCaptureProject = bindCaptureModelOperation(activity, &Model::deleteCaptureProject, false);
    operations.reorderCaptureProjects = bindCaptureModelOperation(activity, &Model::reorderCaptureProjects, false);
    operations.captureItem = [activity](const QString& captureID) -> std::optional<ProactiveInboxItem> {
        if (!activity)
            return std::nullopt;
        return activity->captureItem(captureID);
    };
    operations.upsertCaptureFromCreateRow = [activity](const QJsonObject& row) {
        return activity && activity->upsertCaptureFromCreateRow(row);
    };
    return operations;
}
