#include "activity/ActivityViewModel.h"

#include "activity/InboxRowParsers.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>

KAVO_DECLARE_LOGGING_CATEGORY(lcActivityViewModel)

namespace {

QString projectPath(const QString& projectID, const char* tail)
{
    QString path = QStringLiteral("capture_projects/") + pathIDOrInvalid(projectID);
    if (tail)
        path += QLatin1Char('/') + QLatin1String(tail);
    return path;
}

// The "project" object of a reply when it carries a string "id".
std::optional<QJsonObject> replyProjectObject(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue project = document.object().value(QStringLiteral("project"));
    if (!project.isObject() || !project.toObject().value(QStringLiteral("id")).isString())
        return std::nullopt;
    return project.toObject();
}

// A project of a reply: the parser's reading of every key but the name, which is taken as sent.
CaptureProject projectFromReply(const QJsonObject& object, const QString& fallbackName)
{
    QJsonObject named = object;
    // The shared parser requires a name; give it one, then put the real one back.
    named.insert(QStringLiteral("name"), QStringLiteral("-"));
    CaptureProject project = parseCaptureProject(named).value_or(CaptureProject());
    project.id = object.value(QStringLiteral("id")).toString();
    const QJsonValue name = object.value(QStringLiteral("name"));
    project.name = name.isString() ? name.toString() : fallbackName;
    return project;
}

void logProjectFailure(const char* line, const BackendReply& reply)
{
    qCCritical(lcActivityViewModel, "%s: %s", line, qUtf8Printable(Log::privateValue(reply.error.value_or(QString()))));
}

} // namespace

void ActivityViewModel::setCaptureProjects(QList<CaptureProject> projects)
{
    if (projects == m_captureProjects)
        return;
    m_captureProjects = std::move(projects);
    emit captureProjectsChanged();
}

void ActivityViewModel::replaceCaptureProject(const CaptureProject& project)
{
    for (qsizetype i = 0; i < m_captureProjects.size(); ++i) {
        if (m_captureProjects.at(i).id == project.id) {
            QList<CaptureProject> next = m_captureProjects;
            next[i] = project;
            setCaptureProjects(std::move(next));
            return;
        }
    }
}

void ActivityViewModel::applyCaptureProjectOrder(const QStringList& projectIDs)
{
    QHash<QString, CaptureProject> byID;
    for (const CaptureProject& project : m_captureProjects)
        byID.insert(project.id, project);
    QList<CaptureProject> ordered;
    for (const QString& id : projectIDs) {
        const auto found = byID.constFind(id);
        if (found != byID.constEnd())
            ordered.append(*found);
    }
    setCaptureProjects(std::move(ordered));
}

QCoro::Task<std::optional<CaptureProject>> ActivityViewModel::createCaptureProject(CancelToken token, QUrl baseURL,
                                                                                   QString authToken, QString name)
{
    const QPointer<ActivityViewModel> self = this;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    const QJsonObject body{{QStringLiteral("name"), trimmed}};
    QCoro::Task<BackendReply> sending =
        sendActivityRequest(token, baseURL, authToken, QStringLiteral("capture_projects"), {}, "POST", body, false);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        logProjectFailure("Capture project create error", reply);
        co_return std::nullopt;
    }
    if (!reply.isSuccess() || !self)
        co_return std::nullopt;
    QJsonParseError parseError;
    QJsonDocument::fromJson(reply.data.value_or(QByteArray()), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCCritical(lcActivityViewModel, "Capture project create error: %s",
                   qUtf8Printable(Log::privateValue(parseError.errorString())));
        co_return std::nullopt;
    }
    const std::optional<QJsonObject> object = replyProjectObject(reply.data.value_or(QByteArray()));
    if (!object)
        co_return std::nullopt;
    const CaptureProject project = projectFromReply(*object, trimmed);
    const bool listed = std::any_of(m_captureProjects.cbegin(), m_captureProjects.cend(),
                                    [&project](const CaptureProject& p) { return p.id == project.id; });
    if (!listed) {
        QList<CaptureProject> next = m_captureProjects;
        next.prepend(project);
        setCaptureProjects(std::move(next));
    }
    co_return project;
}

QCoro::Task<bool> ActivityViewModel::deleteCaptureProject(CancelToken token, QUrl baseURL, QString authToken, QString projectID)
{
    const QPointer<ActivityViewModel> self = this;
    QCoro::Task<BackendReply> sending = sendActivityRequest(token, baseURL, authToken, projectPath(projectID, "delete"), {},
                                                            "POST", std::nullopt, false);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        logProjectFailure("Capture project delete error", reply);
        co_return false;
    }
    if (!reply.isSuccess() || !self)
        co_return false;
    QList<CaptureProject> next = m_captureProjects;
    next.removeIf([&projectID](const CaptureProject& project) { return project.id == projectID; });
    setCaptureProjects(std::move(next));
    co_return true;
}

QCoro::Task<bool> ActivityViewModel::reorderCaptureProjects(CancelToken token, QUrl baseURL, QString authToken,
                                                            QStringList projectIDs)
{
    const QPointer<ActivityViewModel> self = this;
    const QJsonObject body{{QStringLiteral("project_ids"), QJsonArray::fromStringList(projectIDs)}};
    QCoro::Task<BackendReply> sending = sendActivityRequest(token, baseURL, authToken,
                                                            QStringLiteral("capture_projects/reorder"), {}, "POST", body, false);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        logProjectFailure("Capture projects reorder error", reply);
        co_return false;
    }
    if (!reply.isSuccess() || !self)
        co_return false;
    applyCaptureProjectOrder(projectIDs);
    co_return true;
}

QCoro::Task<bool> ActivityViewModel::createVaultFolder(CancelToken token, QUrl baseURL, QString authToken, QString projectID,
                                                       QString parentPath, QString name)
{
    const QJsonObject body{{QStringLiteral("parent_path"), parentPath}, {QStringLiteral("name"), name}};
    QCoro::Task<BackendReply> sending = sendActivityRequest(token, baseURL, authToken, projectPath(projectID, "vault_folders"),
                                                            {}, "POST", body, false);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        logProjectFailure("Vault folder create error", reply);
        co_return false;
    }
    co_return reply.isSuccess();
}

QCoro::Task<bool> ActivityViewModel::sendVaultFolderChange(CancelToken token, QUrl baseURL, QString authToken,
                                                          QString projectID, const char* action, QJsonObject body,
                                                          const char* errorLog)
{
    const QPointer<ActivityViewModel> self = this;
    QCoro::Task<BackendReply> sending = sendActivityRequest(
        token, baseURL, authToken, projectPath(projectID, action), {}, "POST", std::move(body), false);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        logProjectFailure(errorLog, reply);
        co_return false;
    }
    if (!reply.isSuccess())
        co_return false;
    // The reply may carry the project with its new folder tree.
    const std::optional<QJsonObject> object = replyProjectObject(reply.data.value_or(QByteArray()));
    if (object && self)
        replaceCaptureProject(projectFromReply(*object, QString()));
    co_return true;
}

QCoro::Task<bool> ActivityViewModel::moveVaultFolder(CancelToken token, QUrl baseURL, QString authToken, QString projectID,
                                                     QString fromPath, QString toParentPath)
{
    const QJsonObject body{{QStringLiteral("from_path"), fromPath}, {QStringLiteral("to_parent_path"), toParentPath}};
    return sendVaultFolderChange(std::move(token), std::move(baseURL), std::move(authToken), std::move(projectID),
                                 "vault_folders/move", body, "Vault folder move error");
}

QCoro::Task<bool> ActivityViewModel::deleteVaultFolder(CancelToken token, QUrl baseURL, QString authToken, QString projectID,
                                                       QString folderPath)
{
    const QJsonObject body{{QStringLiteral("folder_path"), folderPath}};
    return sendVaultFolderChange(std::move(token), std::move(baseURL), std::move(authToken), std::move(projectID),
                                 "vault_folders/delete", body, "Vault folder delete error");
}
