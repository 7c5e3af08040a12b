#include "window/CaptureOperations.h"

#include "activity/ActivityViewModel.h"

#include <QPointer>

CaptureOperations CaptureOperations::forActivityModel(ActivityViewModel* model)
{
    CaptureOperations operations;
    QPointer<ActivityViewModel> activity(model);
    operations.dismissActionCard = [activity](CancelToken token, QUrl baseURL, QString authToken,
                                              ProactiveInboxItem item) -> QCoro::Task<bool> {
        // Only proactive entries have a dismissal in the model so far.
        if (!activity || item.itemType != QLatin1String("proactive"))
            co_return false;
        QCoro::Task<bool> dismissing = activity->dismissObservation(token, baseURL, authToken, item.id);
        const bool dismissed = co_await token.task(std::move(dismissing));
        co_return dismissed;
    };
    return operations;
}
