#include "chat/bubbles/WorkPanelToolItem.h"

#include "chat/engine/ToolStatusText.h"

QString WorkPanelToolItem::title() const
{
    const QString verb = message.toolDisplayVerb.value_or(QString()).trimmed();
    if (!verb.isEmpty())
        return verb;
    return toolActivityLabel(message.toolName.value_or(QStringLiteral("tool")));
}

bool WorkPanelToolItem::isRunning() const
{
    return message.isStreaming || !message.toolSuccess.has_value();
}

bool WorkPanelToolItem::isFailed() const
{
    return isFinished() && message.toolSuccess == false;
}

QString WorkPanelToolItem::withoutEllipsis(const QString& text)
{
    QString result = text;
    result.remove(QChar(0x2026));
    return result;
}
