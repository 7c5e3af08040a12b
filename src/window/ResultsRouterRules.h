#pragma once

#include "app/MainWorkspaceMode.h"
#include "chat/engine/ResultsRouting.h"
#include "results/ResultsSession.h"

#include <QDateTime>

#include <chrono>
#include <optional>

// Rules the main window's Results routing applies to a display item, as free functions.

// A display item of the thread in focus brings the Results workspace up when the user asked for
// it, when the setting says always, or when it says chat only and the chat is in front.
bool resultsRoutingSwitchesWorkspace(bool userInitiated, ResultsAutoSwitchMode setting, MainWorkspaceMode inFront);

// What decides whether a display item of a thread out of focus raises the background banner.
struct BackgroundResultsBannerInputs
{
    bool toastEnabled = true;
    bool attentionBlocked = false; // onboarding, an alert or an approval is up
    bool userInitiated = false;
    bool committedArtifact = false;
    ResultsSession::IngestOutcome outcome;
};
// Only a new committed revision that became unseen, of an item the user did not ask for.
bool raisesBackgroundResultsBanner(const BackgroundResultsBannerInputs& inputs);

// Commits that land within the window of the one before are counted into one banner.
struct BackgroundResultsCoalescing
{
    int count = 0;
    std::optional<QDateTime> deadline;

    // Counts one more commit at `now`; the window starts again from it.
    void add(const QDateTime& now, std::chrono::milliseconds window);
    void reset();
};
