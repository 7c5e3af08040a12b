#include "chat/bubbles/ToolOutputServices.h"

#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/bubbles/ResultsDeliverableFenceParser.h"

namespace {

ToolOutputServices makeStandardToolOutputServices()
{
    ToolOutputServices services;
    services.inferResultsToolName = [](const QStringList& texts) { return inferResultsToolName(texts); };
    services.resultsFailureText = [](const QString& rawText) { return ResultsCommitToolSummary::failureText(rawText); };
    services.resultsSummaryText = [](const QString& rawText, const QString& toolName) -> std::optional<QString> {
        const std::optional<ResultsCommitToolSummary> summary = ResultsCommitToolSummary::summaryText(rawText, toolName, false);
        if (!summary)
            return std::nullopt;
        return summary->summary;
    };
    services.resultsSavedNothing = [](const QString& rawText, const QString& toolName) {
        return ResultsCommitToolSummary::savedNothingNew(rawText, toolName);
    };
    return services;
}

} // namespace

const ToolOutputServices& ToolOutputServices::standard()
{
    static const ToolOutputServices services = makeStandardToolOutputServices();
    return services;
}
