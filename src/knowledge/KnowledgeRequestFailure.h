#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The outcome of one knowledge read: the 2xx body, or the text of the failure and whether the
// request timed out. Callers decide on these, never on what the status line happens to show.
struct KnowledgeFetchResult
{
    std::optional<QByteArray> body;
    QString failureText;
    bool timedOut = false;

    bool succeeded() const { return body.has_value(); }
};

// The text of a failing reply: its "error", else its "detail" (a text, or a list joined with
// "; "), else "Request failed (<status>)".
QString backendErrorMessage(const QByteArray& body, int status);

// Where the failure of a knowledge read shows: the graph's reads show only the subgraph's
// failures, in the graph's own line; every other read uses the library's status line.
enum class KnowledgeFailureSurface { statusLine, graphStatusLine, none };
KnowledgeFailureSurface knowledgeFailureSurface(const QString& path);

// The text of a knowledge read that ended with the failing HTTP `status`; rate limits read
// by what the path asks for.
QString knowledgeReadFailureText(const QString& path, int status, const QByteArray& body);

// The texts of knowledge requests that failed before a reply could be judged.
inline QString knowledgeBackendNotReadyText() { return QStringLiteral("Backend not ready"); }
inline QString knowledgeUnexpectedResponseText() { return QStringLiteral("Unexpected response."); }
inline QString knowledgeTimedOutText() { return QStringLiteral("Request timed out — try again."); }
