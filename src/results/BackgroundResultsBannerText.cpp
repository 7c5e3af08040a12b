#include "results/BackgroundResultsBannerText.h"

#include "chat/engine/ResultsRouting.h"

#include <QCoreApplication>

QString backgroundResultsSingleCommitTitle(const QString& itemTitle)
{
    return resultsToastTitle(itemTitle, 60);
}

BackgroundResultsBannerPayload makeBackgroundResultsBannerPayload(const DisplayWindowItem& item, const QString& threadID,
                                                                  int coalescedCount, bool resultsWorkspaceInFront,
                                                                  bool actionEnabled)
{
    BackgroundResultsBannerPayload payload;
    payload.threadID = threadID;
    payload.coalescedCount = coalescedCount;
    payload.actionEnabled = actionEnabled;
    const QString projectID = item.projectID.value_or(QString()).trimmed();
    if (!projectID.isEmpty())
        payload.projectID = projectID;
    payload.message = resultsBackgroundToastMessage(item.title, coalescedCount);
    // The banner asks to open the catalog when several results came together.
    payload.actionTitle = coalescedCount >= 2
        ? QCoreApplication::translate("BackgroundResultsBanner", "Open results",
                                      "Results background toast action when multiple commits coalesced")
        : resultsBackgroundToastActionTitle(resultsWorkspaceInFront, coalescedCount);
    payload.actionAccessibilityLabel = resultsBackgroundToastActionAccessibilityLabel(resultsWorkspaceInFront, coalescedCount);
    return payload;
}
