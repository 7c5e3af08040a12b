#include "quickpanel/QuickToolOutcome.h"

#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/bubbles/ToolOutputServices.h"

#include <optional>

QString resolvedQuickToolName(const QString& toolName, const QStringList& texts)
{
    if (ToolOutputPreview::resultsTools().contains(toolName.toLower()))
        return toolName;
    const ToolOutputServices& services = ToolOutputServices::standard();
    if (services.inferResultsToolName) {
        if (const std::optional<QString> inferred = services.inferResultsToolName(texts))
            return *inferred;
    }
    return toolName;
}

bool quickToolEffectiveSuccess(bool reported, const QString& toolName, const QString& rawOutput)
{
    if (!reported || !ToolOutputPreview::resultsTools().contains(toolName.toLower()))
        return reported;
    const ToolOutputServices& services = ToolOutputServices::standard();
    return !(services.resultsFailureText && services.resultsFailureText(rawOutput));
}
