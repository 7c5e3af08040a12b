#include "window/ResultsRouterRules.h"

bool resultsRoutingSwitchesWorkspace(bool userInitiated, ResultsAutoSwitchMode setting, MainWorkspaceMode inFront)
{
    return userInitiated || setting == ResultsAutoSwitchMode::always
        || (setting == ResultsAutoSwitchMode::chatOnly && inFront == MainWorkspaceMode::Chat);
}

bool raisesBackgroundResultsBanner(const BackgroundResultsBannerInputs& inputs)
{
    const ResultsSession::IngestOutcome& outcome = inputs.outcome;
    return inputs.toastEnabled && !inputs.attentionBlocked && !inputs.userInitiated && inputs.committedArtifact
        && !outcome.refusedThread && !outcome.duplicate && outcome.newCommittedRevision && outcome.newlyMarkedUnseen;
}

void BackgroundResultsCoalescing::add(const QDateTime& now, std::chrono::milliseconds window)
{
    if (deadline && now <= *deadline && count > 0)
        ++count;
    else
        count = 1;
    deadline = now.addMSecs(window.count());
}

void BackgroundResultsCoalescing::reset()
{
    count = 0;
    deadline.reset();
}
