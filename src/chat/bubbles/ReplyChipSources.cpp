#include "chat/bubbles/ReplyChipSources.h"

#include "chat/bubbles/MessageReasoning.h"
#include "chat/bubbles/VideoLinkDetection.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {
constexpr int kReplyVideoLimit = 8;
constexpr qsizetype kReplyCitationLimit = 8;
} // namespace

ReplyChipSources findReplyChipSources(const ReplyChipText& reply)
{
    ReplyChipSources sources;
    const QString trimmed = reply.prepared.trimmed();
    if (!trimmed.isEmpty())
        sources.knowledge = parseKnowledgeCitations(trimmed, kReplyCitationLimit);
    if (reply.ended && !reply.injectedNotes.isEmpty())
        sources.vault = parseVaultCitations(removingReasoning(reply.text), reply.injectedNotes, int(kReplyCitationLimit));
    sources.videos = detectVideoLinks(reply.prepared, kReplyVideoLimit);
    return sources;
}

QFuture<ReplyChipSources> findReplyChipSourcesInBackground(const ReplyChipText& reply)
{
    return QtConcurrent::run([reply] { return findReplyChipSources(reply); });
}
