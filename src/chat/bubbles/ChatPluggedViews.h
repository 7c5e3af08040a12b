#pragma once

#include "chat/composer/StudyAttachmentCompletion.h"
#include "chat/engine/StudyAttachmentTarget.h"

#include <QString>

#include <functional>
#include <optional>

class ChatViewModel;
class QWidget;

// The views of higher areas that the chat shows: the card under a tool output that landed a file
// (results) and the sheet that files an attachment into a knowledge folder (knowledge). Those
// areas plug their factories in when the app starts; until one is plugged in the chat goes
// without that view (no card, no sheet) and carries on.
class ChatPluggedViews
{
public:
    struct DeliverableCard
    {
        // Whether a tool's output gets the card.
        std::function<bool(const std::optional<QString>& toolName, const QString& rawText, bool isFailure)> lands;
        // The card for such an output, or null.
        std::function<QWidget*(const std::optional<QString>& toolName, const QString& rawText, bool isFailure,
                               QWidget* parent)>
            make;
    };

    // Opens the sheet over `host`'s window; `onClosed` runs when it closes for any reason.
    using StudyAttachmentSheet =
        std::function<void(QWidget* host, const StudyAttachmentTarget& target, ChatViewModel* viewModel,
                           std::function<void(const StudyAttachmentCompletion&)> onComplete,
                           std::function<void()> onClosed)>;

    // An empty value unplugs the view again.
    static void plugDeliverableCard(DeliverableCard card);
    static void plugStudyAttachmentSheet(StudyAttachmentSheet present);

    static bool hasDeliverableCard();
    static bool hasStudyAttachmentSheet();

    // False while no card is plugged in.
    static bool landsDeliverable(const std::optional<QString>& toolName, const QString& rawText, bool isFailure);
    // Null while no card is plugged in, or when the output gets none.
    static QWidget* makeDeliverableCard(const std::optional<QString>& toolName, const QString& rawText,
                                        bool isFailure, QWidget* parent);

    // Presents the sheet and answers true; while none is plugged in shows nothing, runs
    // `onClosed` at once (so the study ends as if the sheet was closed) and answers false.
    static bool presentStudyAttachmentSheet(QWidget* host, const StudyAttachmentTarget& target,
                                            ChatViewModel* viewModel,
                                            std::function<void(const StudyAttachmentCompletion&)> onComplete,
                                            std::function<void()> onClosed);
};
