#include "chat/bubbles/MessageBubbleChrome.h"

#include "chat/bubbles/BriefHandleItem.h"
#include "design/ColorAlpha.h"
#include "text/MarkdownSpokenText.h"

#include <algorithm>

namespace {

QColor shade(bool dark, double darkWhite, double lightBlack)
{
    return dark ? QColor(255, 255, 255, qRound(255 * darkWhite)) : QColor(0, 0, 0, qRound(255 * lightBlack));
}

} // namespace

const QColor& MessageBubbleChrome::classicUserBubbleColor()
{
    static const QColor color(32, 124, 228);
    return color;
}

const QColor& MessageBubbleChrome::classicReplyFillLight()
{
    static const QColor color(235, 236, 238);
    return color;
}

const QColor& MessageBubbleChrome::classicReplyFillDark()
{
    static const QColor color(53, 53, 55);
    return color;
}

const QColor& MessageBubbleChrome::classicBubbleTextLight()
{
    static const QColor color(51, 51, 51);
    return color;
}

const QColor& MessageBubbleChrome::classicBubbleTextDark()
{
    static const QColor color(229, 229, 231);
    return color;
}

bool MessageBubbleChrome::hasBlankText(const ChatMessage& message)
{
    // Stops at the first visible character: a long reply is neither scanned nor copied.
    return std::all_of(message.text.cbegin(), message.text.cend(), [](QChar c) { return c.isSpace(); });
}

bool MessageBubbleChrome::isBareReply(const ChatMessage& message) const
{
    return layout == KavoLayout::Modern && !message.isUser() && message.bubbleType == BubbleType::agent
           && verificationKind(message) == VerificationKind::none;
}

bool MessageBubbleChrome::showsBubble(const ChatMessage& message) const
{
    if (message.bubbleType != BubbleType::agent)
        return true;
    if (!hasBlankText(message))
        return true;
    return message.imageURLs.isEmpty() && message.fileAttachments.isEmpty();
}

bool MessageBubbleChrome::isEmptyReply(const ChatMessage& message) const
{
    return !message.isUser() && message.bubbleType == BubbleType::agent
           && verificationKind(message) == VerificationKind::none && !hasResultsSummary && message.imageURLs.isEmpty()
           && message.fileAttachments.isEmpty() && hasBlankText(message)
           // A reply cut off before any text still shows its mark.
           && !message.isCutOffReply();
}

qreal MessageBubbleChrome::cornerRadius() const
{
    return layout == KavoLayout::Classic ? 12 : theme.radius.md;
}

QColor MessageBubbleChrome::secondaryColor() const
{
    return theme.ink.secondary;
}

QColor MessageBubbleChrome::tertiaryColor() const
{
    return withAlpha(theme.ink.secondary, theme.ink.secondary.alphaF() * 0.6);
}

QColor MessageBubbleChrome::verificationTint(VerificationKind kind) const
{
    switch (kind) {
    case VerificationKind::verified:
        return theme.status.ok;
    case VerificationKind::correction:
        return theme.status.warn;
    case VerificationKind::unverified:
    case VerificationKind::none:
        break;
    }
    return secondaryColor();
}

QColor MessageBubbleChrome::bubbleFill(const ChatMessage& message) const
{
    const bool dark = appearance == KavoAppearance::Dark;
    if (isBareReply(message))
        return Qt::transparent;
    switch (message.bubbleType) {
    case BubbleType::user:
        return layout == KavoLayout::Modern ? withAlpha(theme.accent.base, 0.12) : classicUserBubbleColor();
    case BubbleType::agent: {
        const VerificationKind kind = verificationKind(message);
        if (kind != VerificationKind::none)
            return withAlpha(verificationTint(kind), 0.1);
        return dark ? classicReplyFillDark() : classicReplyFillLight();
    }
    case BubbleType::tool:
        return withAlpha(theme.status.warn, 0.12);
    case BubbleType::error:
        return withAlpha(theme.status.block, 0.14);
    case BubbleType::thinking:
        return shade(dark, 0.06, 0.04);
    case BubbleType::system:
        return withAlpha(theme.status.info, 0.1);
    case BubbleType::btwEcho:
    case BubbleType::btwPending:
    case BubbleType::btwResult:
        break;
    }
    return shade(dark, 0.035, 0.03);
}

QColor MessageBubbleChrome::borderColor(const ChatMessage& message) const
{
    if (message.bubbleType == BubbleType::error)
        return withAlpha(KavoSystemColors::red(appearance), 0.4);
    if (message.bubbleType == BubbleType::user)
        return Qt::transparent;
    const VerificationKind kind = verificationKind(message);
    if (kind != VerificationKind::none)
        return withAlpha(verificationTint(kind), 0.4);
    return shade(appearance == KavoAppearance::Dark, 0.08, 0.06);
}

QColor MessageBubbleChrome::textColor(const ChatMessage& message) const
{
    if (layout == KavoLayout::Modern)
        return theme.ink.primary;
    switch (message.bubbleType) {
    case BubbleType::user:
        return Qt::white;
    case BubbleType::thinking:
    case BubbleType::btwEcho:
    case BubbleType::btwPending:
    case BubbleType::btwResult:
        return theme.ink.primary;
    case BubbleType::agent:
    case BubbleType::tool:
    case BubbleType::error:
    case BubbleType::system:
        break;
    }
    return appearance == KavoAppearance::Dark ? classicBubbleTextDark() : classicBubbleTextLight();
}

bool MessageBubbleChrome::hasCappedWidth(BubbleType type)
{
    return type != BubbleType::user && type != BubbleType::agent;
}

QString MessageBubbleChrome::roleWord(const ChatMessage& message)
{
    switch (message.bubbleType) {
    case BubbleType::user:
        return QStringLiteral("You");
    case BubbleType::agent:
        return QStringLiteral("Kavo");
    case BubbleType::tool:
        return message.toolName ? QStringLiteral("Tool ") + *message.toolName : QStringLiteral("Tool output");
    case BubbleType::error:
        return QStringLiteral("Error");
    case BubbleType::thinking:
        return QStringLiteral("Thinking");
    case BubbleType::system:
        return QStringLiteral("System");
    case BubbleType::btwEcho:
        return QStringLiteral("Side question");
    case BubbleType::btwPending:
        return QStringLiteral("Processing side question");
    case BubbleType::btwResult:
        return QStringLiteral("Side answer");
    }
    return {};
}

namespace {

bool bubbleShowsMarkdown(const ChatMessage& message)
{
    return message.bubbleType == BubbleType::user || message.bubbleType == BubbleType::agent;
}

} // namespace

QString MessageBubbleChrome::accessibilityText(const ChatMessage& message)
{
    const QString role = roleWord(message);
    const VerificationKind kind = verificationKind(message);
    const QString text = kind == VerificationKind::none ? message.text : stripVerificationMarker(message.text);
    const QString heard = bubbleShowsMarkdown(message) ? MarkdownSpokenText::opening(text) : text;
    const QString head = kind == VerificationKind::none ? role : role + QStringLiteral(", ") + verificationBadge(kind).word;
    return heard.isEmpty() ? head : head + QStringLiteral(": ") + heard;
}

QString MessageBubbleChrome::accessibilityWholeText(const ChatMessage& message)
{
    const QString text = verificationKind(message) == VerificationKind::none ? message.text
                                                                              : stripVerificationMarker(message.text);
    return bubbleShowsMarkdown(message) ? MarkdownSpokenText::whole(text) : text;
}

QString MessageBubbleChrome::accessibilityHint(const ChatMessage& message)
{
    return message.isUser() ? QStringLiteral("Your message") : QStringLiteral("Assistant message");
}

QString MessageBubbleChrome::groupName(const ChatMessage& message, int position)
{
    return QStringLiteral("%1, message %2").arg(roleWord(message)).arg(position + 1);
}
