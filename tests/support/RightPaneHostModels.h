#pragma once

#include "activity/ActivityViewModel.h"
#include "activity/SubagentTracker.h"
#include "activity/TerminalState.h"
#include "app/AppState.h"
#include "app/ImageViewerContent.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/ChatViewModel.h"
#include "design/RightPane.h"
#include "memory/MemoryInspectorViewModel.h"
#include "platform/ValueBinding.h"
#include "settings/PluginDashboardViewModel.h"
#include "window/RightPaneHost.h"

#include <QString>
#include <QUrl>

#include <optional>

// The models a test's right pane host reads, and the host's fields bound to them; a fixture holding
// its window after these outlives the host it makes from them.
struct RightPaneHostModels
{
    TerminalState terminal;
    PluginDashboardViewModel plugins;
    ActivityViewModel activity;
    MemoryInspectorViewModel memory;
    ChatViewModel chat;
    ShellConfirmPoller poller;
    SubagentTracker tracker;
    AppState appState;
    std::optional<ImageViewerContent> image;

    RightPaneHost::Fields boundFields(RightPane pane)
    {
        RightPaneHost::Fields fields;
        fields.rightPane = pane;
        fields.url = QUrl(QStringLiteral("http://127.0.0.1:8765"));
        fields.currentTabThreadID = QStringLiteral("tab-thread");
        fields.imageViewerContent = ValueBinding<std::optional<ImageViewerContent>>::to(image);
        fields.terminalState = &terminal;
        fields.pluginDashboardViewModel = &plugins;
        fields.activityViewModel = &activity;
        fields.memoryInspectorViewModel = &memory;
        fields.chatViewModel = &chat;
        fields.shellPoller = &poller;
        fields.subagentTracker = &tracker;
        fields.appState = &appState;
        return fields;
    }
};
