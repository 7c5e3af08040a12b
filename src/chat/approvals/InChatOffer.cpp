#include "chat/approvals/InChatOffer.h"

#include "chat/bubbles/ToolCardRegistry.h"
#include "chat/bubbles/ToolOutputCards.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/engine/ChatMessage.h"

std::optional<InChatOffer> InChatOffer::forToolBubble(const std::optional<QString>& toolName, const QString& text,
                                                      std::optional<bool> toolSuccess)
{
    if (!toolName || toolSuccess == false)
        return std::nullopt;
    ToolOutputPreview inputs;
    inputs.toolName = toolName;
    inputs.rawText = text;
    const std::optional<QString> card = ToolCardRegistry::cardFor(inputs, ToolCardRole::offer);
    if (!card)
        return std::nullopt;
    if (*card == ToolOutputCards::capability()) {
        if (std::optional<CapabilityEnableOffer> offer = CapabilityEnableOffer::matchingOffer(toolName, text))
            return InChatOffer{*offer};
        return InChatOffer{CapabilitySettings{}};
    }
    if (*card == ToolOutputCards::webUnlock()) {
        if (std::optional<WebUnlockOffer> offer = WebUnlockOffer::parse(toolName, text))
            return InChatOffer{*offer};
    }
    if (*card == ToolOutputCards::grantFolder()) {
        if (std::optional<GrantFolderOffer> offer = inputs.grantFolderOffer())
            return InChatOffer{*offer};
    }
    if (*card == ToolOutputCards::grantOffer()) {
        if (std::optional<GrantOfferPayload> offer = inputs.grantOfferPayload())
            return InChatOffer{*offer};
    }
    return std::nullopt;
}

std::optional<InChatOffer> InChatOffer::forMessage(const ChatMessage& message)
{
    if (message.isUser() || message.bubbleType != BubbleType::tool)
        return std::nullopt;
    return forToolBubble(message.toolName, message.text, message.toolSuccess);
}
