#pragma once

#include "chat/approvals/CapabilityEnableOffer.h"
#include "chat/approvals/GrantFolderOffer.h"
#include "chat/approvals/GrantOfferPayload.h"
#include "chat/engine/WebUnlockOffer.h"

#include <optional>
#include <variant>

class ChatMessage;

// The card a transcript row shows in place of its text. Offers count only in tool bubbles whose
// call did not fail, and each kind only for the tools that may make it: a marker quoted in a
// user's message, an agent's reply or another tool's output is never an offer.
struct InChatOffer
{
    // A capability notice without a usable block: the card only leads to the settings.
    struct CapabilitySettings
    {
        bool operator==(const CapabilitySettings&) const = default;
    };
    using Payload = std::variant<CapabilityEnableOffer, CapabilitySettings, WebUnlockOffer, GrantFolderOffer, GrantOfferPayload>;

    Payload payload;

    bool operator==(const InChatOffer&) const = default;

    // The offer of the card the bubble shows (ToolCardRegistry).
    static std::optional<InChatOffer> forToolBubble(const std::optional<QString>& toolName, const QString& text,
                                                    std::optional<bool> toolSuccess);
    static std::optional<InChatOffer> forMessage(const ChatMessage& message);
};
