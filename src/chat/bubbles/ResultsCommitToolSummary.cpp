#include "chat/bubbles/ResultsCommitToolSummary.h"

#include "chat/bubbles/MessageReasoning.h"
#include "text/GraphemeText.h"

namespace {

constexpr qsizetype kChipBodyLimit = 320;

} // namespace

QString resultsChipBodyText(const ResultsCommitToolSummary& summary, const QString& messageText)
{
    const QString body = removingReasoning(messageText).trimmed();
    if (body.isEmpty() || GraphemeText::count(body) > kChipBodyLimit)
        return summary.summary;
    return body;
}
