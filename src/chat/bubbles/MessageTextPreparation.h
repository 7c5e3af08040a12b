#pragma once

#include "chat/engine/ChatMessage.h"
#include "design/KavoLayout.h"
#include "text/MarkdownTypeScale.h"

#include <QString>
#include <QTextDocumentFragment>

#include <optional>

struct KavoTheme;

// The badge an agent reply carries when the backend checked it.
enum class VerificationKind { none, verified, correction, unverified };

// The verification kind of a message: none for the user's messages and a missing kind; else the
// kind trimmed and lower-cased, compared with "verified", "correction" and "unverified".
VerificationKind verificationKind(const ChatMessage& message);

struct VerificationBadge
{
    QString symbol;
    QString word;
};
// Symbol and word of the badge row; empty for none.
VerificationBadge verificationBadge(VerificationKind kind);

// The text a bubble shows for a message: agent text with the reasoning removed (and trimmed)
// when reasoning is hidden, otherwise the message text as it is.
QString preparedMessageText(const ChatMessage& message, bool showThinkBubbles);

// The engine's pre-rendered text, reusable only while the prepared text is the message text.
std::optional<QTextDocumentFragment> reusableRenderedContent(const ChatMessage& message, const QString& prepared);

// Message text type scale for the window layout: the default in the classic layout; in the modern
// layout the theme's body size with its line height beyond the font's own (never below 0).
MarkdownTypeScale messageTypeScale(KavoLayout layout, qreal bodySize, qreal bodyLineHeight);
MarkdownTypeScale messageTypeScale(KavoLayout layout, const KavoTheme& theme);
