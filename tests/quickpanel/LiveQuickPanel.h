#pragma once

#include "app/PythonBackend.h"
#include "app/PythonBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "support/LiveChat.h"

#include <chrono>

// A quick panel on a running backend, in a new quick thread, its stream retried quickly (tests of
// a backend that goes away or refuses under the panel).
struct LiveQuickPanel
{
    explicit LiveQuickPanel(PythonBackend& backend)
        : model((UserDefaults::standard().remove(CompactQuickViewModel::threadIDKey), PythonBackendEndpoint::of(&backend)),
                nullptr, &trigger)
    {
        CompactQuickViewModel::Timing quick;
        quick.streamRetry = std::chrono::milliseconds(100);
        quick.streamRefusedRetry = std::chrono::milliseconds(100);
        model.setTiming(quick);
        model.appear();
    }

    // Whether the backend reads the panel's stream.
    bool streamReads(PythonBackend& backend)
    {
        return LiveChat::waitForStreamReader(PythonBackendEndpoint::of(&backend), model.currentQuickThreadID());
    }

    CompactPanelFocusTrigger trigger;
    CompactQuickViewModel model;
};
