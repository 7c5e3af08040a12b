#pragma once

#include "chat/engine/BubbleType.h"
#include "chat/engine/ChatFileAttachment.h"
#include "chat/engine/VaultInjectedNote.h"

#include <QList>
#include <QString>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QUuid>

#include <optional>

// The kinds of a stored reply that was cut off before it finished, and of one whose notice the
// user dismissed.
inline constexpr char kInterruptedReplyKind[] = "interrupted";
inline constexpr char kDismissedInterruptedReplyKind[] = "interrupted_dismissed";

// One bubble of a conversation's transcript. Two messages stand for the same row exactly when
// their ids are equal; the type has no equality of its own. The id (fresh for every new
// message) and the sender are fixed; every other field may change.
class ChatMessage
{
public:
    ChatMessage(QString text, bool isUser, BubbleType bubbleType, QString timestamp = {});

    QUuid id() const { return m_id; }
    bool isUser() const { return m_isUser; }

    // A copy with every field of this message except the id, which is `other`'s: a rebuilt
    // list keeps the row identity of messages it already showed.
    ChatMessage adoptingID(const ChatMessage& other) const;

    // Bookkeeping the transcript does not show: idle kinds, the council's internal notes,
    // replies that only say IDLE_SKIP.
    bool isHiddenFromTranscript() const;
    // A reply stopped before it finished (kept so, or its notice dismissed).
    bool isCutOffReply() const;
    // The transcript's marks of a reply that is not whole.
    static QString cutOffReplyText();
    static QString unreadStreamLinesText(int lines);
    // The text without lines that carry "recorded, not authoritative", trimmed.
    static QString displayTextFilteringNoise(const QString& text);

    QString text;
    BubbleType bubbleType;
    QString timestamp;
    QList<QUrl> imageURLs;
    QList<ChatFileAttachment> fileAttachments;
    bool isStreaming = false;
    std::optional<int> messageIndex;
    // Cached rendering of `text`; absent while streaming and after `text` changed.
    std::optional<QTextDocumentFragment> renderedContent;
    std::optional<QString> toolCallID;
    std::optional<QString> toolName;
    std::optional<bool> toolSuccess;
    // The user declined the call when asked: it did not run, and did not fail either.
    bool toolDeclined = false;
    std::optional<QString> toolDisplayVerb;
    std::optional<QString> toolDisplayDetail;
    std::optional<QString> toolDisplayIcon;
    std::optional<QString> toolArgsSummary;
    std::optional<double> toolProgressPct;
    bool isBtw = false;
    std::optional<QString> kind;
    // Lines of the stream this reply came in that could not be read: the reply may lack them.
    int unreadStreamLines = 0;
    QList<VaultInjectedNote> vaultInjectedNotes;

private:
    QUuid m_id;
    bool m_isUser;
};
