#include "quickpanel/QuickHistoryRows.h"

#include "chat/approvals/CapabilityEnableOffer.h"
#include "chat/approvals/GrantOfferPayload.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/engine/MessagePayload.h"
#include "chat/engine/ToolStatusText.h"
#include "quickpanel/QuickToolOutcome.h"
#include "platform/JsonMembers.h"
#include "text/TranscriptText.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

namespace {

const QString kCouncilMarker = QStringLiteral("recorded, not authoritative");

std::optional<QuickPanelMessage> quickCouncilNotice(const QString& text)
{
    const QString lower = text.toLower();
    if (!lower.contains(QStringLiteral("council could not be convened.")) && !lower.contains(QStringLiteral("council could not complete")))
        return std::nullopt;
    QStringList kept;
    for (const QString& line : text.split(u'\n')) {
        if (!line.toLower().contains(kCouncilMarker))
            kept.append(line);
    }
    const QString notice = kept.join(u'\n').trimmed();
    if (notice.isEmpty())
        return std::nullopt;
    QuickPanelMessage message;
    message.text = notice;
    return message;
}

std::optional<QuickPanelMessage> quickToolRow(const QString& content, bool showToolBubblesInChat)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        QuickPanelMessage message;
        message.text = humanizedToolError(content);
        message.bubbleType = QuickPanelMessage::BubbleType::tool;
        message.toolSuccess = false;
        return message;
    }
    const QJsonObject tool = document.object();
    const QString name = stringMember(tool, QStringLiteral("tool_name"), QStringLiteral("tool"));
    const QString preview = stringMember(tool, QStringLiteral("result_preview"));
    const QString callID = stringMember(tool, QStringLiteral("tool_call_id"));
    const QString args = stringMember(tool, QStringLiteral("args_summary"));
    const QString verb = stringMember(tool, QStringLiteral("display_verb")).trimmed();
    const bool reported = looseFlag(tool.value(QStringLiteral("success"))).value_or(true);

    const QString text = humanizedToolError(dropRepeatedFirstLine(preview, name));
    const QString toolName = resolvedQuickToolName(name, {preview, text});
    const bool success = quickToolEffectiveSuccess(reported, toolName, preview);
    if (!showToolBubblesInChat && success) {
        const bool grantOffer = GrantOfferPayload::toolNames().contains(toolName.trimmed()) && GrantOfferPayload::parse(text);
        if (!CapabilityEnableOffer::isOfferMessage(toolName, text) && !grantOffer)
            return std::nullopt;
    }
    QuickPanelMessage message;
    message.text = text;
    message.bubbleType = QuickPanelMessage::BubbleType::tool;
    if (!callID.isEmpty())
        message.toolCallID = callID;
    message.toolName = toolName;
    message.toolSuccess = success;
    message.toolDeclined = !success && toolCallDeclined(tool);
    message.toolDisplayVerb = verb.isEmpty() ? toolActivityLabel(toolName) : verb;
    if (!args.isEmpty())
        message.toolArgsSummary = args;
    return message;
}

} // namespace

std::optional<QuickPanelMessage> quickMessageFromHistoryRow(const QJsonObject& row, bool showToolBubblesInChat)
{
    const QString role = stringMember(row, QStringLiteral("role"));
    const QString content = stringMember(row, QStringLiteral("content"));
    if (role == QLatin1String("tool"))
        return quickToolRow(content, showToolBubblesInChat);
    if (role != QLatin1String("user") && role != QLatin1String("assistant"))
        return std::nullopt;

    const bool isUser = role == QLatin1String("user");
    const QString trimmed = content.trimmed();
    const QList<ChatFileAttachment> files = parseFileAttachments(row);
    const QList<QUrl> images = parseImageURLs(row);
    const bool isPlaceholder = trimmed == QLatin1String("init");
    if ((trimmed.isEmpty() || isPlaceholder) && !(isUser && (!files.isEmpty() || !images.isEmpty())))
        return std::nullopt;
    QString text = content;
    if (isPlaceholder)
        text.clear();
    else if (!trimmed.isEmpty())
        text = trimmed;

    if (const std::optional<QString> kind = optionalStringMember(row, QStringLiteral("kind"))) {
        const QString k = kind->trimmed().toLower();
        if (k == QLatin1String("idle_continuity") || k == QLatin1String("idle_skip"))
            return std::nullopt;
    }
    if (!isUser && isIdleSkipOnlyText(text))
        return std::nullopt;
    if (isUser && text.toLower().contains(kCouncilMarker))
        return quickCouncilNotice(text);

    QuickPanelMessage message;
    message.isUser = isUser;
    message.text = text;
    message.fileAttachments = files;
    message.imageURLs = images;
    return message;
}
