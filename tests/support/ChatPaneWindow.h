#pragma once

#include "app/AppState.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"

#include <QVBoxLayout>
#include <QWidget>

// A test's chat pane in a window of its own, on `endpoint`'s backend.
struct ChatPaneWindow
{
    ChatPaneWindow(BackendEndpoint* endpoint, const QString& threadID)
        : view(new ChatView(endpoint, threadID, &model, &state, &window))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(820, 640);
    }

    ChatViewModel model;
    AppState state;
    QWidget window;
    ChatView* view;
};
