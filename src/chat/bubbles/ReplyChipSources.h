#pragma once

#include "chat/bubbles/KnowledgeCitation.h"
#include "chat/bubbles/VaultCitations.h"
#include "chat/bubbles/VideoPreviewLink.h"
#include "chat/engine/VaultInjectedNote.h"

#include <QFuture>
#include <QList>
#include <QString>

// What the chips under an agent reply show, read from its whole text: the library sources it
// cites, the injected vault notes it links (only once it has ended, never from its reasoning)
// and its video links.
struct ReplyChipSources
{
    QList<KnowledgeCitation> knowledge;
    QList<VaultCitation> vault;
    QList<VideoPreviewLink> videos;
};

// The text a reply's chips are read from: the bubble's prepared text and the message's own.
struct ReplyChipText
{
    QString prepared;
    QString text;
    bool ended = false;
    QList<VaultInjectedNote> injectedNotes;

    bool operator==(const ReplyChipText&) const = default;
};

ReplyChipSources findReplyChipSources(const ReplyChipText& reply);
// The same on the shared thread pool, for a reply too long to read on the GUI thread.
QFuture<ReplyChipSources> findReplyChipSourcesInBackground(const ReplyChipText& reply);
