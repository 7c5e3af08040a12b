#pragma once

#include "chat/engine/ChatMessage.h"
#include "chat/engine/StudyAttachmentTarget.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class UserDefaults;

// Whether, after a finished reply, the chat offers to file the newest user message's attachment
// into the knowledge library, and which attachment. Pure: reads only the dismissal flags.
std::optional<StudyAttachmentTarget> attachmentKbNudgeTarget(const QList<ChatMessage>& messages, const QString& threadID,
                                                             bool enabled, const UserDefaults& defaults);

// The first attachment of `message` (files first, then images) with a backend attachment id.
std::optional<StudyAttachmentTarget> nudgeAttachmentTarget(const ChatMessage& message, const QString& threadID);

// The label of an image attachment: its file name, or "Image" for none or a bare attachment id.
QString nudgeImageLabel(const QUrl& url);

// True when the text already asks in words for the knowledge library.
bool asksToKeepInKnowledge(const QString& text);

// "kavo_kb_nudge_dismissed_<thread>_<attachment>".
QString kbNudgeDismissalKey(const QString& threadID, const QString& attachmentID);

const QSet<QString>& kbNudgeReadTools();
const QSet<QString>& kbNudgeDigestTools();
