#pragma once

#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/Conversation.h"
#include "platform/OwnedTask.h"
#include "window/ConversationBranch.h"
#include "window/ConversationFolder.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>

// An error an operation hands its caller instead of a result. Errors the service makes itself
// have the domain "ConversationService" and a short message callers show unchanged.
struct ConversationServiceError
{
    QString domain;
    int code = 0;
    QString message;
};

// A value, or the error that took its place.
template<typename T>
struct ConversationServiceResult
{
    std::optional<T> value;
    ConversationServiceError error; // meaningful only without a value

    bool ok() const { return value.has_value(); }
};

// Nothing on success, else the error.
using ConversationServiceFailure = std::optional<ConversationServiceError>;

// One reply of the conversation list: the decoded list with the backend's current-thread header,
// or the failure text for the log.
struct ConversationListReply
{
    std::optional<QList<Conversation>> conversations;
    std::optional<QByteArray> currentThreadHeader; // "X-Kavo-Current-Thread-Id", as sent
    std::optional<QString> failure;
};

// A conversation exported as a Markdown document.
struct ConversationMarkdownExport
{
    QString title;
    QString document;
};

// The client of the backend's conversation store: one request per operation, no cache, no
// retry, no waiting for the backend. Callers pass the connection they read at that moment
// (connectionNow); the request convention adds the token. Operations may overlap freely.
class ConversationService
{
public:
    static constexpr char kErrorDomain[] = "ConversationService";
    static constexpr char kNetworkErrorDomain[] = "Network";
    static constexpr char kDecodingErrorDomain[] = "JSON";
    static constexpr char kFileErrorDomain[] = "File";

    explicit ConversationService(QPointer<QNetworkAccessManager> session = sharedLoopbackSession());

    QCoro::Task<ConversationServiceResult<Conversation>> createConversation(CancelToken token,
                                                                           BackendConnection connection) const;
    QCoro::Task<ConversationServiceResult<QList<Conversation>>> fetchTrashedConversations(
        CancelToken token, BackendConnection connection) const;
    // A reply that is not a folder list is an error, never an empty list.
    QCoro::Task<ConversationServiceResult<QList<ConversationFolder>>> fetchFolders(CancelToken token,
                                                                                  BackendConnection connection) const;
    QCoro::Task<ConversationServiceResult<QList<ConversationBranch>>> fetchBranches(CancelToken token,
                                                                                   BackendConnection connection,
                                                                                   QString threadID) const;
    // The new branch thread.
    QCoro::Task<ConversationServiceResult<Conversation>> createBranch(CancelToken token, BackendConnection connection,
                                                                     QString parentThreadID, qint64 messageIndex) const;
    // The trimmed parent id; nothing for a root, a blank parent or any failure.
    QCoro::Task<std::optional<QString>> fetchParentThreadID(CancelToken token, BackendConnection connection,
                                                            QString threadID) const;
    QCoro::Task<bool> setCurrentThread(CancelToken token, BackendConnection connection, QString threadID) const;
    // Whether the backend stored the new title.
    QCoro::Task<bool> renameConversation(CancelToken token, BackendConnection connection, QString threadID,
                                         QString title) const;
    // Only the arguments given go into the body; an empty folder id unfiles.
    QCoro::Task<ConversationServiceFailure> organizeConversation(CancelToken token, BackendConnection connection,
                                                                 QString threadID, std::optional<QString> folderID,
                                                                 std::optional<bool> pinned,
                                                                 std::optional<bool> archived) const;
    // Whether the backend stored the order.
    QCoro::Task<bool> reorderConversations(CancelToken token, BackendConnection connection, QStringList threadIDs) const;
    QCoro::Task<bool> moveToTrash(CancelToken token, BackendConnection connection, QString threadID) const;
    QCoro::Task<bool> restoreConversation(CancelToken token, BackendConnection connection, QString threadID) const;
    // Erases the conversation for good.
    QCoro::Task<bool> deleteConversation(CancelToken token, BackendConnection connection, QString threadID) const;
    QCoro::Task<bool> emptyTrash(CancelToken token, BackendConnection connection) const;
    QCoro::Task<ConversationServiceResult<ConversationFolder>> createFolder(CancelToken token,
                                                                           BackendConnection connection,
                                                                           QString name) const;
    QCoro::Task<ConversationServiceResult<ConversationFolder>> renameFolder(CancelToken token,
                                                                           BackendConnection connection,
                                                                           QString folderID, QString name) const;
    QCoro::Task<ConversationServiceFailure> deleteFolder(CancelToken token, BackendConnection connection,
                                                         QString folderID) const;
    QCoro::Task<ConversationServiceFailure> reorderFolders(CancelToken token, BackendConnection connection,
                                                           QStringList folderIDs) const;

    // The conversation as Markdown: "# title", then "## User" or "## Assistant" and the content
    // per message. Nothing for an empty id, a failed exchange, a non-2xx reply or a reply that
    // is not an export object. Sent through the shared loopback session.
    static QCoro::Task<std::optional<ConversationMarkdownExport>> exportMarkdown(CancelToken token,
                                                                                BackendConnection connection,
                                                                                QString threadID);
    // GET "conversations" with archived ones included, on the shared loopback session. Only a
    // 2xx reply whose body is a conversation list counts; anything else is a failure.
    static QCoro::Task<ConversationListReply> fetchConversationList(CancelToken token, BackendConnection connection);
    // DELETE of a branch thread on the shared loopback session; the reply as it came, for the
    // caller's own report.
    static QCoro::Task<BackendReply> deleteBranchThread(CancelToken token, BackendConnection connection,
                                                        QString threadID);
    // Restores a closed branch thread (POST ".../restore", 30 seconds) on the shared loopback
    // session.
    static QCoro::Task<BackendReply> restoreClosedBranch(CancelToken token, BackendConnection connection,
                                                         QString branchID);

    // The document of an export reply's body (the steps after the exchange).
    static std::optional<ConversationMarkdownExport> markdownFromExport(const QByteArray& body);

    // The file name of an exported document: the title without every character that is not a
    // letter, mark, number, space or tab, trimmed, plus ".md"; "conversation.md" when nothing
    // is left. Cut (whole characters) so that it fits a file name's 255 bytes.
    static QString markdownExportFileName(const QString& title);
    // Writes the document (UTF-8, atomically, 0600) into a new folder of its own in the private
    // temporary folder, removed at quit, and returns the file's URL; else the file error.
    static ConversationServiceResult<QUrl> exportMarkdownFile(const QString& title, const QString& document);
    // Offers the document, written to a file, in a small menu on the active window (Copy, Open,
    // Show in File Manager); the text itself (Copy) when the file cannot be written. Without an
    // active window nothing is written or shown. GUI thread only.
    static void shareConversation(const QString& title, const QString& document);

private:
    // The reply of the parent lookup.
    struct Payload
    {
        enum class CodingKeys { parentThreadId };
        static QString key(CodingKeys codingKey);
        static std::optional<CodingKeys> codingKey(QStringView text);

        std::optional<QString> parentThreadId; // "parent_thread_id"

        static std::optional<Payload> fromJson(const QJsonObject& object);
    };

    static QCoro::Task<BackendReply> send(CancelToken token, QPointer<QNetworkAccessManager> session,
                                          BackendConnection connection, QString path, QByteArray method,
                                          std::optional<QJsonObject> body);
    // A list the backend keeps, asked for with a GET and decoded record by record.
    template<typename Record>
    static QCoro::Task<ConversationServiceResult<QList<Record>>> fetchRecords(CancelToken token,
                                                                             QPointer<QNetworkAccessManager> session,
                                                                             BackendConnection connection, QString path);

    QPointer<QNetworkAccessManager> m_session;
};
