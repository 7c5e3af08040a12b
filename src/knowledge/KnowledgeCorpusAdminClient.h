#pragma once

#include "knowledge/KnowledgeCorpusRow.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

// The failure side of a folder action: a text ready to show.
struct FolderActionFailure
{
    QString text;
    bool operator==(const FolderActionFailure&) const = default;
};

// The result of an admin request: its value, or the text that says why it did not happen.
template<typename T>
class FolderActionResult
{
public:
    static FolderActionResult success(T value) { return FolderActionResult(std::move(value)); }
    static FolderActionResult failure(QString text) { return FolderActionResult(FolderActionFailure{std::move(text)}); }

    bool isSuccess() const { return std::holds_alternative<T>(m_state); }
    // The value of a success; nothing for a failure.
    const T* value() const { return std::get_if<T>(&m_state); }
    // The text of a failure; empty for a success.
    QString failureText() const
    {
        const FolderActionFailure* failed = std::get_if<FolderActionFailure>(&m_state);
        return failed ? failed->text : QString();
    }

    bool operator==(const FolderActionResult&) const = default;

private:
    explicit FolderActionResult(T value) : m_state(std::move(value)) {}
    explicit FolderActionResult(FolderActionFailure failure) : m_state(std::move(failure)) {}

    std::variant<T, FolderActionFailure> m_state;
};

// What the shared request step hands back: any HTTP status with the whole body.
struct KnowledgeAdminReply
{
    int status = 0;
    QByteArray body;
    bool operator==(const KnowledgeAdminReply&) const = default;
};

struct CreatedFolder
{
    QString slug;
    QString label;
    bool operator==(const CreatedFolder&) const = default;
};

struct AddSkip
{
    QString path;
    QString reason;
    QString code;
    bool operator==(const AddSkip&) const = default;
};

struct AddDocumentsResult
{
    QString slug;
    qint64 added = 0;
    QList<AddSkip> skipped;
    QString status;
    bool operator==(const AddDocumentsResult&) const = default;
};

struct MoveDocumentResult
{
    QString from;
    QString to;
    QString sourceSlug;
    QString status;
    bool operator==(const MoveDocumentResult&) const = default;
};

// How the library export ended.
struct ExportOutcome
{
    enum class Kind { saved, cancelled, failed };
    Kind kind = Kind::cancelled;
    QString failureText;

    static ExportOutcome saved() { return {Kind::saved, {}}; }
    static ExportOutcome cancelled() { return {Kind::cancelled, {}}; }
    static ExportOutcome failed(QString text) { return {Kind::failed, std::move(text)}; }
    bool operator==(const ExportOutcome&) const = default;
};

// Asks the user where the export goes (the proposed file name given); nothing when cancelled.
using KnowledgeExportLocationPicker = std::function<QCoro::Task<std::optional<QString>>(CancelToken, QString)>;

// Stateless requests that change the knowledge library. Every failure comes back as a text to
// show; a message in the reply body wins over the fixed texts. A folder slug or document id
// that is not a safe path id is refused before anything is sent.
namespace KnowledgeCorpusAdminClient {

struct Endpoint
{
    QUrl baseURL;
    QString authToken;
    double timeoutSeconds = 25.0;
};

QCoro::Task<FolderActionResult<KnowledgeAdminReply>> send(CancelToken token, Endpoint endpoint, QString path,
                                                          QByteArray method, std::optional<QJsonObject> body);

QCoro::Task<FolderActionResult<QList<KnowledgeCorpusRow>>> listFolders(CancelToken token, Endpoint endpoint);
QCoro::Task<FolderActionResult<CreatedFolder>> createFolder(CancelToken token, Endpoint endpoint, QString name);
QCoro::Task<FolderActionResult<AddDocumentsResult>> addSources(CancelToken token, Endpoint endpoint, QString slug,
                                                               QStringList paths, bool allowOutsideWorkspace);
QCoro::Task<FolderActionResult<MoveDocumentResult>> moveAllDocuments(CancelToken token, Endpoint endpoint,
                                                                     QString sourceSlug, QString targetSlug);
// Nothing on success, else the failure text.
QCoro::Task<std::optional<QString>> deleteSource(CancelToken token, Endpoint endpoint, QString slug, QString sourceID);
QCoro::Task<std::optional<QString>> deleteFolder(CancelToken token, Endpoint endpoint, QString slug);
// The action the backend took ("none" when it names none).
QCoro::Task<FolderActionResult<QString>> reconcile(CancelToken token, Endpoint endpoint, QString slug);
// Fetches the archive, then asks `picker` (the save dialog when none is given) where it goes.
QCoro::Task<ExportOutcome> exportLibrary(CancelToken token, Endpoint endpoint,
                                         KnowledgeExportLocationPicker picker = {});

// Writes the archive whole to `path` (written aside, then renamed).
ExportOutcome saveExportArchive(const QByteArray& archive, const std::optional<QString>& path);
// The save dialog, window-modal over the active window, proposing `proposedName`.
QCoro::Task<std::optional<QString>> chooseExportLocation(CancelToken token, QString proposedName);

// The most specific message of a failed reply: "error", "message", a "detail" text, else the
// first non-blank text or "msg" of a "detail" list; all trimmed.
std::optional<QString> errorMessage(const std::optional<QByteArray>& body);
// The reply's "ok": a JSON true or a non-zero number.
bool replyIsOK(const QJsonObject& reply);

FolderActionResult<CreatedFolder> parseCreatedFolder(const std::optional<QByteArray>& body);
FolderActionResult<AddDocumentsResult> parseAddDocumentsResult(const std::optional<QByteArray>& body);
FolderActionResult<MoveDocumentResult> parseMoveResult(const std::optional<QByteArray>& body);

} // namespace KnowledgeCorpusAdminClient
