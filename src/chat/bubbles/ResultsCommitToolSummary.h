#pragma once

#include <QList>
#include <QString>

#include <optional>

class ChatMessage;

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

    // The summary of a successful results tool reply; with `requireChange`, nothing for a reply
    // that saved nothing new (deduped, or a patch that changed nothing).
    static std::optional<ResultsCommitToolSummary> summaryText(const QString& resultText, const QString& toolName,
                                                               bool requireChange);
    // The hint, else the error, else "Results tool failed" of a failed reply; nothing otherwise.
    static std::optional<QString> failureText(const QString& resultText);
    // Whether a successful write's reply says it saved nothing new: a commit the results already
    // held (deduped), or a patch that changed nothing. The tool is inferred when not a results tool.
    static bool savedNothingNew(const QString& resultText, const QString& toolName);
    // The title such a call shows in place of its running verb.
    static QString savedNothingTitle();
    // The tool call's effective success, judged from its reply texts.
    static bool parse(bool reportedSuccess, const QString& toolName, const QString& resultText,
                      const std::optional<QString>& secondText);
    // The last write of the turn that ends before `endPosition`.
    static std::optional<ResultsCommitToolSummary> latestInTurn(const QList<ChatMessage>& messages,
                                                                qsizetype endPosition, bool requireChange);
    // What a finished agent reply's turn saved in Results; nothing when the reply carries its
    // own fenced deliverable.
    static std::optional<ResultsCommitToolSummary> forAgentReply(const ChatMessage& message,
                                                                 const QList<ChatMessage>& messages);
    // The same for the reply at `position` of `messages`, which the caller already knows.
    static std::optional<ResultsCommitToolSummary> forAgentReplyAt(const QList<ChatMessage>& messages,
                                                                   qsizetype position);
};

// What the compact "Results updated" chip shows: the message text without reasoning, trimmed,
// when that is 1 to 320 characters long; otherwise the summary's own text.
QString resultsChipBodyText(const ResultsCommitToolSummary& summary, const QString& messageText);
