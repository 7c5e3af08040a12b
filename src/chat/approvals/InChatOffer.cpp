#include "chat/approvals/InChatOffer.h"

#include "chat/engine/ChatMessage.h"
#include "chat/engine/OfferBlockText.h"

std::optional<InChatOffer> InChatOffer::forToolBubble(const std::optional<QString>& toolName, const QString& text,
                                                      std::optional<bool> toolSuccess)
{
    if (!toolName || toolSuccess == false)
        return std::nullopt;
    if (CapabilityEnableOffer::isOfferMessage(toolName, text)) {
        if (std::optional<CapabilityEnableOffer> offer = CapabilityEnableOffer::matchingOffer(toolName, text))
            return InChatOffer{*offer};
        if (CapabilityEnableOffer::needsFallbackCard(toolName, text))
            return InChatOffer{CapabilitySettings{}};
        // Off by configuration: no preference can help, so the notice stays plain text.
        return std::nullopt;
    }
    if (std::optional<WebUnlockOffer> offer = WebUnlockOffer::parse(toolName, text))
        return InChatOffer{*offer};
    const QString tool = OfferBlockText::trimmed(*toolName);
    if (GrantFolderOffer::toolNames().contains(tool)) {
        if (std::optional<GrantFolderOffer> offer = GrantFolderOffer::parse(text))
            return InChatOffer{*offer};
    }
    if (std::optional<GrantOfferPayload> offer = GrantOfferPayload::parseFromTool(toolName, text))
        return InChatOffer{*offer};
    return std::nullopt;
}

std::optional<InChatOffer> InChatOffer::forMessage(const ChatMessage& message)
{
    if (message.isUser() || message.bubbleType != BubbleType::tool)
        return std::nullopt;
    return forToolBubble(message.toolName, message.text, message.toolSuccess);
}
