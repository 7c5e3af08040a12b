#include "chat/bubbles/ChatPluggedViews.h"

#include <utility>

namespace {

ChatPluggedViews::StudyAttachmentSheet& pluggedStudyAttachmentSheet()
{
    static ChatPluggedViews::StudyAttachmentSheet present;
    return present;
}

} // namespace

void ChatPluggedViews::plugStudyAttachmentSheet(StudyAttachmentSheet present)
{
    pluggedStudyAttachmentSheet() = std::move(present);
}

bool ChatPluggedViews::hasStudyAttachmentSheet()
{
    return bool(pluggedStudyAttachmentSheet());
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
