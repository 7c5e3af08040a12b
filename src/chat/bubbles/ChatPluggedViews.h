#pragma once

#include "chat/composer/StudyAttachmentCompletion.h"
#include "chat/engine/StudyAttachmentTarget.h"

#include <QString>

#include <functional>

class ChatViewModel;
class QWidget;

// The view of a higher area that the chat shows outside its tool outputs (whose cards are in
// ToolCardRegistry): the sheet that files an attachment into a knowledge folder (knowledge). That
// area plugs it in when the app starts; until then the chat goes without the sheet and carries on.
class ChatPluggedViews
{
public:
    // Opens the sheet over `host`'s window; `onClosed` runs when it closes for any reason.
    using StudyAttachmentSheet =
        std::function<void(QWidget* host, const StudyAttachmentTarget& target, ChatViewModel* viewModel,
                           std::function<void(const StudyAttachmentCompletion&)> onComplete,
                           std::function<void()> onClosed)>;

    // An empty value unplugs the view again.
    static void plugStudyAttachmentSheet(StudyAttachmentSheet present);

    static bool hasStudyAttachmentSheet();

    // Presents the sheet and answers true; while none is plugged in shows nothing, runs
    // `onClosed` at once (so the study ends as if the sheet was closed) and answers false.
    static bool presentStudyAttachmentSheet(QWidget* host, const StudyAttachmentTarget& target,
                                            ChatViewModel* viewModel,
                                            std::function<void(const StudyAttachmentCompletion&)> onComplete,
                                            std::function<void()> onClosed);
};
