#pragma once

#include "chat/bubbles/ToolOutputPreview.h"

class BackendEndpoint;
class QWidget;

// The in-chat cards of a tool output's offers (capability, web unlock, folder grant, ability
// grant), built over one backend. The application installs them into ToolOutputPreviewView at
// its start, so tool previews and work panels show them.
class ToolOutputCards
{
public:
    // The card of a card content, or null for a content that is none of these offers. A folder
    // grant asks with dialogs over the card's window; web-unlock cards share the one store.
    static QWidget* make(BackendEndpoint* backend, const ToolOutputPreview& inputs,
                         const ToolOutputPreview::Content& content, QWidget* parent);
    // Makes these the cards of every tool preview; they hold `backend` weakly.
    static void install(BackendEndpoint* backend);
};
