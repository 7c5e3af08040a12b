#pragma once

#include "chat/bubbles/MessageTextPreparation.h"
#include "chat/engine/ChatMessage.h"
#include "design/KavoLayout.h"
#include "design/KavoTheme.h"

#include <QColor>
#include <QString>

// What a message bubble decides from its message and environment before it builds anything:
// whether it shows at all, its chrome and colours, and what assistive technologies read. Pure,
// so a transcript can ask it for thousands of messages cheaply.
struct MessageBubbleChrome
{
    KavoLayout layout = KavoLayout::Classic;
    KavoAppearance appearance = KavoAppearance::Light;
    KavoTheme theme = KavoTheme::standard();
    bool hasResultsSummary = false;

    static const QColor& classicUserBubbleColor();
    static const QColor& classicReplyFillLight();
    static const QColor& classicReplyFillDark();
    static const QColor& classicBubbleTextLight();
    static const QColor& classicBubbleTextDark();

    // Trimmed of white space and line breaks, empty.
    static bool hasBlankText(const ChatMessage& message);

    bool isBareReply(const ChatMessage& message) const;
    bool showsBubble(const ChatMessage& message) const;
    bool isEmptyReply(const ChatMessage& message) const;
    qreal cornerRadius() const;
    QColor verificationTint(VerificationKind kind) const;
    QColor bubbleFill(const ChatMessage& message) const;
    QColor borderColor(const ChatMessage& message) const;
    QColor textColor(const ChatMessage& message) const;
    // Tool, error, thinking, system and side-question bubbles are at most 560 wide.
    static bool hasCappedWidth(BubbleType type);
    static constexpr int kCappedWidth = 560;

    static QString roleWord(const ChatMessage& message);
    // The bubble's name: its role and the opening of the text it shows (a reply's Markdown as
    // read, without its marks).
    static QString accessibilityText(const ChatMessage& message);
    // All of the text it shows, as read.
    static QString accessibilityWholeText(const ChatMessage& message);
    static QString accessibilityHint(const ChatMessage& message);
    // The name of the group the message and its rows form: who wrote it and where it stands
    // ("Kavo, message 4"), so a button's reply is told apart without saying the bubble's text again.
    static QString groupName(const ChatMessage& message, int position);

    QColor secondaryColor() const;
    QColor tertiaryColor() const;
};
