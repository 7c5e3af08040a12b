#pragma once

#include "chat/engine/ChatMessage.h"
#include "chat/engine/StudyAttachmentTarget.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class ChatViewModel;

// The offer to study the newest user attachment in the knowledge library, shown under a finished
// reply: its published target announces its change through the chat view model's signal.
class ChatKnowledgeNudge
{
public:
    explicit ChatKnowledgeNudge(ChatViewModel& chat);

    const std::optional<StudyAttachmentTarget>& attachmentKbIngestNudge() const { return m_attachmentKbIngestNudge; }
    void setAttachmentKbIngestNudge(const std::optional<StudyAttachmentTarget>& value);
    // A turn with an attachment asks for the offer to be checked once its reply is over.
    bool pendingAttachmentKbNudgeEvaluation() const { return m_pendingAttachmentKbNudgeEvaluation; }
    void setPendingAttachmentKbNudgeEvaluation(bool pending) { m_pendingAttachmentKbNudgeEvaluation = pending; }
    // Re-checks the offer to study the newest user attachment in the knowledge library.
    void evaluateAttachmentKbNudge();
    // Replaces the knowledge nudge rule (tests); unset: the standard rule over the standard defaults.
    using AttachmentKbNudgeTargetProvider =
        std::function<std::optional<StudyAttachmentTarget>(const QList<ChatMessage>&, const QString& threadID, bool enabled)>;
    static void setAttachmentKbNudgeTargetProvider(AttachmentKbNudgeTargetProvider provider);
    // The user declined the offer: it stays away for this attachment.
    void dismissAttachmentKbNudge();
    void clearAttachmentKbNudge();

private:
    ChatViewModel& m_chat;
    std::optional<StudyAttachmentTarget> m_attachmentKbIngestNudge;
    bool m_pendingAttachmentKbNudgeEvaluation = false;
};
