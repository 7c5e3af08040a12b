#include "chat/bubbles/ChatPluggedViews.h"

#include <utility>

namespace {

ChatPluggedViews::DeliverableCard& pluggedDeliverableCard()
{
    static ChatPluggedViews::DeliverableCard card;
    return card;
}

ChatPluggedViews::StudyAttachmentSheet& pluggedStudyAttachmentSheet()
{
    static ChatPluggedViews::StudyAttachmentSheet present;
    return present;
}

} // namespace

void ChatPluggedViews::plugDeliverableCard(DeliverableCard card)
{
    pluggedDeliverableCard() = std::move(card);
}

void ChatPluggedViews::plugStudyAttachmentSheet(StudyAttachmentSheet present)
{
    pluggedStudyAttachmentSheet() = std::move(present);
}

bool ChatPluggedViews::hasDeliverableCard()
{
    const DeliverableCard& card = pluggedDeliverableCard();
    return card.lands && card.make;
}

bool ChatPluggedViews::hasStudyAttachmentSheet()
{
    return bool(pluggedStudyAttachmentSheet());
}

bool ChatPluggedViews::landsDeliverable(const std::optional<QString>& toolName, const QString& rawText, bool isFailure)
{
    return hasDeliverableCard() && pluggedDeliverableCard().lands(toolName, rawText, isFailure);
}

QWidget* ChatPluggedViews::makeDeliverableCard(const std::optional<QString>& toolName, const QString& rawText,
                                               bool isFailure, QWidget* parent)
{
    if (!hasDeliverableCard())
        return nullptr;
    return pluggedDeliverableCard().make(toolName, rawText, isFailure, parent);
}

bool ChatPluggedViews::presentStudyAttachmentSheet(QWidget* host, const StudyAttachmentTarget& target,
                                                   ChatViewModel* viewModel,
                                                   std::function<void(const StudyAttachmentCompletion&)> onComplete,
                                                   std::function<void()> onClosed)
{
    const StudyAttachmentSheet& present = pluggedStudyAttachmentSheet();
    if (!present) {
        if (onClosed)
            onClosed();
        return false;
    }
    present(host, target, viewModel, std::move(onComplete), std::move(onClosed));
    return true;
}
