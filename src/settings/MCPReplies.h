#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// Readers of the connected-tools pane's backend replies. Each is lenient where the reply's
// members are optional and answers nothing where the reply as a whole is unusable.

// One configured server as the status reply lists it, with the last health result.
struct MCPServerSummary
{
    QString id;
    bool enabled = true;
    QString transport = QStringLiteral("stdio");
    QString summary;
    std::optional<int> toolCount;
    std::optional<QString> healthError;
    std::optional<bool> reachable;

    // Nothing for an element without a text "id".
    static std::optional<MCPServerSummary> fromStatusEntry(const QJsonObject& entry);

    enum class Dot { Gray, Green, Orange, Red };
    Dot dot() const;
    // The id followed by the state ("a, connected, 3 tools").
    QString serverStatusLabel() const;
};

struct MCPStatusReply
{
    bool sdkInstalled = false;
    bool configExists = false;
    bool configValid = true;
    bool mcpEnabled = true;
    int cachedToolCount = 0;
    QList<MCPServerSummary> servers;
};

struct MCPHealthEntry
{
    bool reachable = false;
    int toolCount = 0;
    std::optional<QString> error;
};

struct MCPDiscoverResult
{
    QUuid id;
    // Ordered by plain character-code comparison of the ids.
    QMap<QString, QStringList> toolsByServer;
    QList<QMap<QString, QString>> errors;
};

struct MCPImportPreviewState
{
    QString mergedText;
    QList<QMap<QString, QString>> conflicts;
    QStringList warnings;
    std::optional<QString> validationError;
};

struct MCPPresetItem
{
    QString id;
    QString title;
    QString description;
    QJsonObject templateObject;

    static std::optional<MCPPresetItem> parsePresetItem(const QJsonObject& element);
};

namespace MCPReplies {

// The "error" text of a JSON-object body.
std::optional<QString> replyErrorMessage(const QByteArray& body);

std::optional<MCPStatusReply> parseStatusResponse(const QByteArray& body);
std::optional<QMap<QString, MCPHealthEntry>> parseHealthResponse(const QByteArray& body);
std::optional<MCPDiscoverResult> parseDiscoverResponse(const QByteArray& body);
std::optional<MCPImportPreviewState> parseImportPreview(const QByteArray& body);
// The usable presets in reply order; nothing when "presets" is not an array of objects.
std::optional<QList<MCPPresetItem>> parsePresetsResponse(const QByteArray& body);

// A server's issues: every object of its "issues" array, whatever its members hold.
QList<QJsonObject> preflightIssues(const QJsonObject& server);
// The servers of a preflight reply; nothing unless "servers" is an array of objects.
std::optional<QList<QJsonObject>> preflightServers(const QByteArray& body);
// Validate Draft's one-line summary of a preflight reply; nothing for an invalid reply.
std::optional<QString> preflightSummary(const QByteArray& body);
// The wizard's connection test line for the first server of a test reply ("Connected (2 tools).",
// "Connection failed: …"); nothing for an invalid reply.
std::optional<QString> connectionTestSummary(const QByteArray& body);
// The wizard's lines for one server's issues, with hints for a command that was not found.
QStringList preflightIssueLines(const QList<QJsonObject>& issues, const QString& transport, const QString& command);

} // namespace MCPReplies
