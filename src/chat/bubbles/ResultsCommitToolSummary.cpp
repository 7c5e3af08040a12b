#include "chat/bubbles/ResultsCommitToolSummary.h"

#include "chat/bubbles/MessageReasoning.h"
#include "text/GraphemeText.h"

#include <QRegularExpression>

namespace {

constexpr qsizetype kChipBodyLimit = 320;

} // namespace

bool isUUIDString(const QString& text)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return uuid.match(text.trimmed()).hasMatch();
}

QString resultsChipBodyText(const ResultsCommitToolSummary& summary, const QString& messageText)
{
    const QString body = removingReasoning(messageText).trimmed();
    if (body.isEmpty() || GraphemeText::count(body) > kChipBodyLimit)
        return summary.summary;
    return body;
}
