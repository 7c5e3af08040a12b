#pragma once

#include <QString>

#include <optional>

// The chat's summary of one results tool call: the deliverable's title, its revision, what
// changed, the tool and the results project it belongs to.
struct ResultsCommitToolSummary
{
    QString title;
    std::optional<int> revisionNumber;
    QString summary;
    QString toolName;
    std::optional<QString> projectID;

    bool operator==(const ResultsCommitToolSummary&) const = default;
};

// True when the trimmed text is a UUID in its hyphenated 36-character form (either case).
bool isUUIDString(const QString& text);

// What the compact "Results updated" chip shows: the message text without reasoning, trimmed,
// when that is 1 to 320 characters long; otherwise the summary's own text.
QString resultsChipBodyText(const ResultsCommitToolSummary& summary, const QString& messageText);
