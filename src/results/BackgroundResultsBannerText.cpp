#include "results/BackgroundResultsBannerText.h"

#include "text/GraphemeText.h"
#include "text/TranscriptText.h"

#include <QCoreApplication>
#include <QStringList>

QString backgroundResultsSingleCommitTitle(const QString& itemTitle)
{
    QString title = splitTranscriptLines(itemTitle).join(u' ').trimmed();
    if (title.isEmpty())
        return QCoreApplication::translate("Results", "Untitled result", "Results background toast fallback title");
    if (GraphemeText::countUpTo(title, 61) > 60)
        title = GraphemeText::left(title, 59) + QStringLiteral("\u2026");
    return title;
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
    if (coalescedCount >= 2) {
        payload.message = QCoreApplication::translate("Results", "%1 new results",
                                                      "Results background toast when multiple commits coalesce")
                              .arg(coalescedCount);
        payload.actionTitle = QCoreApplication::translate("Results", "Open results",
                                                          "Results background toast action when multiple commits coalesced");
        payload.actionAccessibilityLabel = QCoreApplication::translate(
            "Results", "Show new results in catalog", "VO: coalesced Results background toast action");
        return payload;
    }
    payload.message = QCoreApplication::translate("Results", "New result: ",
                                                  "Results background toast for a single foreign-thread commit")
                      + backgroundResultsSingleCommitTitle(item.title);
    if (resultsWorkspaceInFront) {
        payload.actionTitle = QCoreApplication::translate(
            "Results", "Open result", "Results background toast action while already in Results workspace");
        payload.actionAccessibilityLabel = QCoreApplication::translate(
            "Results", "Open latest result", "VO: Results background toast action in Results workspace");
    } else {
        payload.actionTitle = QCoreApplication::translate("Results", "View in Results",
                                                          "Results background toast action from Chat/Vault/Voice");
        payload.actionAccessibilityLabel = QCoreApplication::translate(
            "Results", "Open result in Results workspace", "VO: Results background toast action from other workspace");
    }
    return payload;
}
