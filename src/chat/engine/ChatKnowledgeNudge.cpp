#include "chat/engine/ChatKnowledgeNudge.h"

#include "chat/engine/AttachmentKbNudgeTarget.h"
#include "chat/engine/ChatViewModel.h"
#include "platform/UserDefaults.h"

#include <QVariant>

namespace {

ChatKnowledgeNudge::AttachmentKbNudgeTargetProvider& nudgeTargetProvider()
{
    static ChatKnowledgeNudge::AttachmentKbNudgeTargetProvider provider;
    return provider;
}

} // namespace

ChatKnowledgeNudge::ChatKnowledgeNudge(ChatViewModel& chat) : m_chat(chat) {}

void ChatKnowledgeNudge::setAttachmentKbIngestNudge(const std::optional<StudyAttachmentTarget>& value)
{
    if (m_attachmentKbIngestNudge == value)
        return;
    m_attachmentKbIngestNudge = value;
    emit m_chat.attachmentKbIngestNudgeChanged();
}

void ChatKnowledgeNudge::setAttachmentKbNudgeTargetProvider(AttachmentKbNudgeTargetProvider provider)
{
    nudgeTargetProvider() = std::move(provider);
}

void ChatKnowledgeNudge::evaluateAttachmentKbNudge()
{
    const QVariant stored = UserDefaults::standard().value(QStringLiteral("kavo_post_turn_kb_nudge_enabled"));
    bool enabled = true;
    if (stored.typeId() == QMetaType::Bool)
        enabled = stored.toBool();
    const AttachmentKbNudgeTargetProvider& provider = nudgeTargetProvider();
    if (provider) {
        setAttachmentKbIngestNudge(provider(m_chat.messages(), m_chat.currentThreadID(), enabled));
        return;
    }
    setAttachmentKbIngestNudge(attachmentKbNudgeTarget(m_chat.messages(), m_chat.currentThreadID(), enabled, UserDefaults::standard()));
}

void ChatKnowledgeNudge::dismissAttachmentKbNudge()
{
    if (!m_attachmentKbIngestNudge)
        return;
    const StudyAttachmentTarget target = *m_attachmentKbIngestNudge;
    UserDefaults::standard().setValue(
        QStringLiteral("kavo_kb_nudge_dismissed_") + target.threadID + QStringLiteral("_") + target.attachmentId, true);
    setAttachmentKbIngestNudge(std::nullopt);
}

void ChatKnowledgeNudge::clearAttachmentKbNudge()
{
    m_pendingAttachmentKbNudgeEvaluation = false;
    setAttachmentKbIngestNudge(std::nullopt);
}
