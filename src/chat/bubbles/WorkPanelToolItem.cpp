#include "chat/bubbles/WorkPanelToolItem.h"

#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/engine/ToolStatusText.h"

#include <QObject>

QString WorkPanelToolItem::title() const
{
    if (savedNothingNew())
        return ResultsCommitToolSummary::savedNothingTitle();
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
    return isFinished() && message.toolSuccess == false && !message.toolDeclined;
}

bool WorkPanelToolItem::isDeclined() const
{
    return isFinished() && message.toolSuccess == false && message.toolDeclined;
}

bool WorkPanelToolItem::savedNothingNew() const
{
    return isFinished() && message.toolSuccess == true
           && ResultsCommitToolSummary::savedNothingNew(message.text, message.toolName.value_or(QString()));
}

QString WorkPanelToolItem::finishedSymbol() const
{
    if (isFailed())
        return QStringLiteral("xmark.circle.fill");
    if (isDeclined())
        return declinedToolSymbol();
    return savedNothingNew() ? QStringLiteral("info.circle.fill") : QStringLiteral("checkmark.circle.fill");
}

QString WorkPanelToolItem::finishedStateText() const
{
    if (isFailed())
        return QObject::tr("Failed");
    if (isDeclined())
        return declinedToolStateText();
    return savedNothingNew() ? QObject::tr("Nothing new saved") : QObject::tr("Completed");
}

QString WorkPanelToolItem::withoutEllipsis(const QString& text)
{
    QString result = text;
    result.remove(QChar(0x2026));
    return result;
}
