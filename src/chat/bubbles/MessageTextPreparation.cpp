#include "chat/bubbles/MessageTextPreparation.h"

#include "chat/bubbles/MessageReasoning.h"
#include "design/KavoTheme.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>

VerificationKind verificationKind(const ChatMessage& message)
{
    if (message.isUser() || !message.kind)
        return VerificationKind::none;
    const QString kind = message.kind->trimmed().toLower();
    if (kind == QLatin1String("verified"))
        return VerificationKind::verified;
    if (kind == QLatin1String("correction"))
        return VerificationKind::correction;
    if (kind == QLatin1String("unverified"))
        return VerificationKind::unverified;
    return VerificationKind::none;
}

VerificationBadge verificationBadge(VerificationKind kind)
{
    switch (kind) {
    case VerificationKind::verified:
        return {QStringLiteral("checkmark.seal"), QStringLiteral("Verified")};
    case VerificationKind::correction:
        return {QStringLiteral("exclamationmark.bubble"), QStringLiteral("Correction")};
    case VerificationKind::unverified:
        return {QStringLiteral("questionmark.circle"), QStringLiteral("Unverified")};
    case VerificationKind::none:
        break;
    }
    return {};
}

QString preparedMessageText(const ChatMessage& message, bool showThinkBubbles)
{
    if (showThinkBubbles || message.bubbleType != BubbleType::agent)
        return message.text;
    return removingReasoning(message.text).trimmed();
}

std::optional<QTextDocumentFragment> reusableRenderedContent(const ChatMessage& message, const QString& prepared)
{
    if (prepared != message.text)
        return std::nullopt;
    return message.renderedContent;
}

MarkdownTypeScale messageTypeScale(KavoLayout layout, qreal bodySize, qreal bodyLineHeight)
{
    if (layout == KavoLayout::Classic)
        return {};
    QFont font = QGuiApplication::font();
    font.setPointSizeF(bodySize);
    const qreal natural = QFontMetricsF(font).lineSpacing();
    return {bodySize, std::max<qreal>(0, bodyLineHeight * bodySize - natural)};
}

MarkdownTypeScale messageTypeScale(KavoLayout layout, const KavoTheme& theme)
{
    return messageTypeScale(layout, theme.typography.bodySize, theme.typography.bodyLineHeight);
}
