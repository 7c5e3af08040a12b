#include "chat/approvals/ShellConfirmPoller.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "chat/approvals/ApprovalTextRules.h"
#include "chat/approvals/GrantFolderOffer.h"
#include "platform/Log.h"
#include "platform/OptionalText.h"
#include "text/SecretRedaction.h"

#include <QJsonDocument>

KAVO_LOGGING_CATEGORY(lcShellConfirmPoller, "ShellConfirmPoller")

namespace {

std::optional<QString> trimmedStringMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString().trimmed();
}

std::optional<QJsonObject> parsedObject(const std::optional<QByteArray>& body)
{
    if (!body)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

const QString& ShellConfirmPoller::deliveryErrorText()
{
    static const QString text = QStringLiteral("Couldn't deliver your choice; the command may time out.");
    return text;
}

ShellConfirmPoller::ShellConfirmPoller(QObject* parent)
    : QObject(parent)
{
    m_promptTimeout.setSingleShot(true);
    connect(&m_promptTimeout, &QTimer::timeout, this, [this] {
        // The backend waits no longer than it said; a prompt past that time could only fail.
        if (m_pendingShellConfirm)
            dismissUnanswered(m_pendingShellConfirm->id);
    });
}

ShellConfirmPoller::~ShellConfirmPoller() = default;

void ShellConfirmPoller::start(PythonBackend* backend)
{
    start(endpointOf(backend));
}

void ShellConfirmPoller::start(BackendEndpoint* backend)
{
    m_backend = backend;
    delete m_timer;
    m_timer = new QTimer(this);
    m_timer->setInterval(kPollInterval);
    connect(m_timer, &QTimer::timeout, this, &ShellConfirmPoller::pollOnce);
    m_timer->start();
}

bool ShellConfirmPoller::hasPendingPrompt() const
{
    return m_showAlert || m_pendingShellConfirm || m_pendingGrantFolder || m_showBrowserCookieDialog
        || m_pendingRequestID;
}

void ShellConfirmPoller::setShowDeliveryError(bool show)
{
    if (m_showDeliveryError == show)
        return;
    m_showDeliveryError = show;
    emit deliveryErrorChanged();
}

void ShellConfirmPoller::setShowBrowserCookieDialog(bool show)
{
    if (m_showBrowserCookieDialog == show)
        return;
    m_showBrowserCookieDialog = show;
    emit stateChanged();
}

void ShellConfirmPoller::pollOnce()
{
    if (m_pollInFlight)
        return;
    m_pollInFlight = true;
    m_pollTask.start([this](CancelToken token) -> QCoro::Task<> { co_await token.task(poll(token)); });
}

QCoro::Task<> ShellConfirmPoller::poll(CancelToken token)
{
    const BackendEndpointRef backend = m_backend;
    const std::optional<QUrl> baseURL = baseURLOf(backend);
    if (!baseURL) {
        m_pollInFlight = false;
        emit polled();
        co_return;
    }
    // While a prompt is on screen the poll only checks that the backend still waits for it.
    const bool asking = m_showAlert || m_pendingShellConfirm || m_pendingGrantFolder || m_showBrowserCookieDialog;
    const std::optional<QString> shownID = m_pendingRequestID;
    if (hasPendingPrompt() && !(asking && shownID)) {
        m_pollInFlight = false;
        emit polled();
        co_return;
    }
    const QUrl url = appendingPathSegments(loopbackNormalizedURL(*baseURL), QStringLiteral("app/confirm/pending"));
    const BackendConnection connection{backend, *baseURL};
    BackendRequest request = makeBackendRequest(connection, url);
    request.timeout = kPollTimeout;
    const BackendReply reply = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
    m_pollInFlight = false;
    // The status is not looked at: any JSON object is read.
    std::optional<QJsonObject> object;
    if (reply.status)
        object = parsedObject(reply.data);
    if (object) {
        if (asking && shownID) {
            if (!reply.isSuccess()) {
                emit polled();
                co_return;
            }
            const QString listed = object->value(QStringLiteral("request_id")).toString().trimmed();
            // Answered or replaced meanwhile: that is not a drop.
            if (m_pendingRequestID == shownID && listed != *shownID)
                dismissUnanswered(*shownID);
        } else if (!hasPendingPrompt()) {
            readPendingReply(*object);
        }
    }
    emit polled();
}

void ShellConfirmPoller::readPendingReply(const QJsonObject& reply)
{
    const QString requestID = reply.value(QStringLiteral("request_id")).toString().trimmed();
    if (requestID.isEmpty())
        return;
    if (wasJustAnswered(requestID))
        return;
    const std::optional<QString> responsePath = trimmedStringMember(reply, "response_path");
    const QJsonValue typeValue = reply.value(QStringLiteral("type"));
    if (!typeValue.isString() || typeValue.toString().isEmpty()) {
        m_answered.insert(requestID, QDeadlineTimer(kAnsweredGrace));
        startDelivery(requestID, QStringLiteral("deny"), QStringLiteral("shell"), std::nullopt, responsePath, QString(),
                      false, false, true);
        return;
    }
    const QString type = typeValue.toString();
    if (type != u"shell" && type != u"user_decision") {
        // Nothing here can ask it; it is left to the backend's own wait and no prompt opens.
        return;
    }
    m_pendingRequestID = requestID;
    m_pendingType = type;

    if (type == u"shell") {
        const QString command = reply.value(QStringLiteral("command")).toString();
        if (command.trimmed().isEmpty()) {
            m_pendingRequestID.reset();
            m_pendingType.reset();
            m_pendingKind.reset();
            m_pendingCommand.reset();
            m_pendingDescription.reset();
            m_pendingContext = QJsonObject();
            m_pendingResponsePath.reset();
            m_answered.insert(requestID, QDeadlineTimer(kAnsweredGrace));
            startDelivery(requestID, QStringLiteral("deny"), QStringLiteral("shell"), std::nullopt, responsePath,
                          QString(), false, false, true);
            emit stateChanged();
            return;
        }
        const std::optional<QString> description = nonEmpty(trimmedStringMember(reply, "description"));
        const QJsonValue kindValue = reply.value(QStringLiteral("kind"));
        std::optional<QString> rawKind;
        if (kindValue.isString())
            rawKind = kindValue.toString();
        const QString kind = normalizedConfirmKind(rawKind);
        const bool allowFlag = parseAllowCache(reply.value(QStringLiteral("allow_cache")));

        m_pendingCommand = command;
        m_pendingDescription = description;
        m_pendingKind = kind;
        m_pendingContext = QJsonObject{{QStringLiteral("allow_cache"), allowFlag}};
        m_pendingResponsePath = responsePath;

        PendingShellConfirm confirm;
        confirm.id = requestID;
        confirm.title = confirmKindTitle(kind);
        confirm.commandSecrets = parseCommandSecrets(reply.value(QStringLiteral("command_secrets")), command);
        confirm.message = shellConfirmMessage(command, description, kind == u"applescript", confirm.commandSecrets);
        confirm.threadID = reply.value(QStringLiteral("thread_id")).toString().trimmed();
        confirm.taskID = reply.value(QStringLiteral("task_id")).toString().trimmed();
        confirm.taskTitle = reply.value(QStringLiteral("task_title")).toString();
        confirm.details = ConfirmDetailsModel::parse(reply.value(QStringLiteral("details")));
        confirm.kind = kind;
        confirm.command = command;
        confirm.allowCache = allowFlag && kind != u"applescript" && kind != u"document_change"
            && (!confirm.details || confirm.details->reversible);
        confirm.timeoutSeconds = parseTimeoutSeconds(reply.value(QStringLiteral("timeout_seconds")));
        m_pendingCommandSecrets = {command, confirm.commandSecrets};
        emit stateChanged();
        publishAfterTurn(requestID, confirm, std::nullopt);
        return;
    }

    // A decision.
    const QJsonValue kindValue = reply.value(QStringLiteral("kind"));
    m_pendingKind.reset();
    if (kindValue.isString())
        m_pendingKind = kindValue.toString();
    const QJsonValue context = reply.value(QStringLiteral("context"));
    m_pendingContext = context.isObject() ? context.toObject() : QJsonObject();
    m_pendingCommand.reset();
    m_pendingResponsePath.reset();

    if (m_pendingKind == u"browser_cookie_source") {
        m_showBrowserCookieDialog = true;
        emit stateChanged();
        return;
    }
    if (m_pendingKind == u"grant_folder") {
        const std::optional<PendingGrantFolder> folder = makePendingGrantFolder(requestID, m_pendingContext);
        emit stateChanged();
        if (!folder) {
            respond(QStringLiteral("deny"));
            return;
        }
        publishAfterTurn(requestID, std::nullopt, folder);
        return;
    }
    m_showAlert = true;
    emit stateChanged();
}

OwnedTask& ShellConfirmPoller::newTask()
{
    std::erase_if(m_tasks, [](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    return *m_tasks.emplace_back(std::make_unique<OwnedTask>());
}

void ShellConfirmPoller::publishAfterTurn(const QString& requestID, std::optional<PendingShellConfirm> shell,
                                          std::optional<PendingGrantFolder> folder)
{
    newTask().start([this, requestID, shell, folder](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(std::chrono::milliseconds(0));
        // Answered or replaced during that turn: nothing to show.
        if (m_pendingRequestID != requestID)
            co_return;
        if (shell) {
            m_pendingShellConfirm = shell;
            m_promptTimeout.start(std::chrono::milliseconds(qint64(shell->timeoutSeconds * 1000.0 * m_promptTimeoutScale)));
            emit pendingShellConfirmChanged();
        }
        if (folder) {
            m_pendingGrantFolder = folder;
            emit pendingGrantFolderChanged();
        }
        emit stateChanged();
    });
}

void ShellConfirmPoller::respond(const QString& choice)
{
    if (!m_pendingRequestID || !m_pendingType)
        return;
    const QString requestID = *m_pendingRequestID;
    const QString type = *m_pendingType;
    const std::optional<QString> kind = m_pendingKind;
    const std::optional<QString> responsePath = m_pendingResponsePath;
    const QString summary = recentChoiceSummary();

    bool fileWritten = false;
    if (type == u"shell")
        fileWritten = writeShellReplyFile(requestID, choice, responsePath);

    clearRequest();
    m_answered.insert(requestID, QDeadlineTimer(kAnsweredGrace));
    startDelivery(requestID, choice, type, kind, responsePath, summary, fileWritten, true, true);
}

void ShellConfirmPoller::clearRequest()
{
    const bool hadShell = m_pendingShellConfirm.has_value();
    const bool hadFolder = m_pendingGrantFolder.has_value();
    m_promptTimeout.stop();
    m_pendingRequestID.reset();
    m_pendingShellConfirm.reset();
    m_pendingGrantFolder.reset();
    m_pendingType.reset();
    m_pendingKind.reset();
    m_pendingContext = QJsonObject();
    m_pendingResponsePath.reset();
    m_pendingCommand.reset();
    m_pendingDescription.reset();
    m_showAlert = false;
    m_showBrowserCookieDialog = false;
    if (hadShell)
        emit pendingShellConfirmChanged();
    if (hadFolder)
        emit pendingGrantFolderChanged();
    emit stateChanged();
}

void ShellConfirmPoller::dismissUnanswered(const QString& requestID)
{
    if (m_pendingRequestID != requestID)
        return;
    qCInfo(lcShellConfirmPoller) << "the backend stopped waiting for a request; its prompt is closed";
    clearRequest();
}

bool ShellConfirmPoller::wasJustAnswered(const QString& requestID)
{
    for (auto it = m_answered.begin(); it != m_answered.end();) {
        if (it.value().hasExpired())
            it = m_answered.erase(it);
        else
            ++it;
    }
    return m_answered.contains(requestID);
}

void ShellConfirmPoller::startDelivery(const QString& requestID, const QString& choice, const QString& type,
                                       const std::optional<QString>& kind, const std::optional<QString>& responsePath,
                                       const QString& summary, bool fileAlreadyWritten, bool recordChoice,
                                       bool reportFailure)
{
    newTask().start([=, this](CancelToken token) -> QCoro::Task<> {
        co_await token.task(deliver(token, requestID, choice, type, kind, responsePath, summary, fileAlreadyWritten,
                                    recordChoice, reportFailure));
    });
}

QCoro::Task<> ShellConfirmPoller::deliver(CancelToken token, QString requestID, QString choice, QString type,
                                          std::optional<QString> kind, std::optional<QString> responsePath,
                                          QString summary, bool fileAlreadyWritten, bool recordChoice,
                                          bool reportFailure)
{
    bool fileTried = false;
    if (type == u"shell") {
        if (fileAlreadyWritten || writeShellReplyFile(requestID, choice, responsePath)) {
            if (recordChoice)
                recordRecentChoice(type, kind, summary, choice);
            emit answerDelivered(requestID, choice, true);
            co_return;
        }
        fileTried = true;
    }
    const AnswerDeliveryResult result = co_await token.task(postAnswer(token, requestID, choice, type, kind));
    bool delivered = false;
    bool failed = false;
    switch (result) {
    case AnswerDeliveryResult::delivered:
        delivered = true;
        break;
    case AnswerDeliveryResult::alreadyResolved:
        break;
    case AnswerDeliveryResult::rejected:
        failed = true;
        break;
    case AnswerDeliveryResult::failed:
        if (fileTried && writeShellReplyFile(requestID, choice, responsePath))
            delivered = true;
        else
            failed = true;
        break;
    }
    if (delivered && recordChoice)
        recordRecentChoice(type, kind, summary, choice);
    if (failed) {
        // The backend may still list it: let the next poll ask again.
        m_answered.remove(requestID);
        if (reportFailure)
            this->reportFailure();
    }
    emit answerDelivered(requestID, choice, delivered);
}

void ShellConfirmPoller::reportFailure()
{
    m_deliveryErrorMessage = deliveryErrorText();
    m_showDeliveryError = true;
    emit deliveryErrorChanged();
}

QCoro::Task<ShellConfirmPoller::AnswerDeliveryResult> ShellConfirmPoller::postAnswer(CancelToken token, QString requestID,
                                                                                     QString choice, QString type,
                                                                                     std::optional<QString> kind)
{
    QJsonObject body{{QStringLiteral("request_id"), requestID},
                     {QStringLiteral("choice"), choice},
                     {QStringLiteral("type"), type}};
    if (kind && !kind->isEmpty())
        body.insert(QStringLiteral("kind"), *kind);
    const QByteArray encoded = QJsonDocument(body).toJson(QJsonDocument::Compact);

    for (int attempt = 1; attempt <= kAnswerAttempts; ++attempt) {
        // The address and token are read again for every attempt.
        const BackendEndpointRef backend = m_backend;
        const std::optional<QUrl> baseURL = baseURLOf(backend);
        if (!baseURL)
            co_return AnswerDeliveryResult::failed;
        const QUrl url = appendingPathSegments(loopbackNormalizedURL(*baseURL), QStringLiteral("app/confirm/respond"));
        const BackendConnection connection{backend, *baseURL};
        BackendRequest request = makeBackendRequest(connection, url, "POST");
        request.jsonBody = encoded;
        request.timeout = kAnswerTimeout;
        const BackendReply reply = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
        if (reply.isSuccess()) {
            if (type == u"shell") {
                const std::optional<QJsonObject> object = parsedObject(reply.data);
                if (object && object->value(QStringLiteral("status")).toString() == u"already_resolved"
                    && object->value(QStringLiteral("status")).isString())
                    co_return AnswerDeliveryResult::alreadyResolved;
            }
            co_return AnswerDeliveryResult::delivered;
        }
        if (reply.status && *reply.status >= 400 && *reply.status <= 499) {
            qCWarning(lcShellConfirmPoller) << "the backend refused an answer, status" << *reply.status;
            co_return AnswerDeliveryResult::rejected;
        }
        if (attempt < kAnswerAttempts)
            co_await token.sleep(kAnswerRetryPause);
    }
    qCWarning(lcShellConfirmPoller) << "an answer could not be delivered";
    co_return AnswerDeliveryResult::failed;
}

QString ShellConfirmPoller::approvalTitle() const
{
    if (m_pendingType == u"shell")
        return confirmKindTitle(m_pendingKind);
    if (m_pendingType == u"user_decision") {
        const QJsonValue title = m_pendingContext.value(QStringLiteral("title"));
        if (title.isString() && !title.toString().trimmed().isEmpty())
            return title.toString().trimmed();
    }
    return QStringLiteral("Action Needed");
}

QString ShellConfirmPoller::approvalMessage() const
{
    if (m_pendingType == u"shell")
        return shellConfirmMessage(m_pendingCommand.value_or(QString()), m_pendingDescription,
                                   m_pendingKind == u"applescript", pendingCommandSecrets());
    const QJsonValue message = m_pendingContext.value(QStringLiteral("message"));
    if (message.isString() && !message.toString().trimmed().isEmpty())
        return message.toString().trimmed();
    if (m_pendingKind && !m_pendingKind->isEmpty())
        return QStringLiteral("A decision is required (") + *m_pendingKind + QStringLiteral(").");
    return QStringLiteral("A decision is required.");
}

std::optional<QString> ShellConfirmPoller::redactedPendingCommand() const
{
    if (!m_pendingCommand)
        return std::nullopt;
    // A record of answers reads as the question showed the command: whole, with only the secrets
    // Kavo keeps going by their names. A mask placed by what the model wrote would hide from the
    // user what ran.
    QString command = *m_pendingCommand;
    const QList<CommandSecret> secrets = pendingCommandSecrets();
    for (auto it = secrets.crbegin(); it != secrets.crend(); ++it)
        command.replace(it->start, it->length, QLatin1Char('[') + it->label + QLatin1Char(']'));
    return command;
}

QList<CommandSecret> ShellConfirmPoller::pendingCommandSecrets() const
{
    if (!m_pendingCommand || m_pendingCommandSecrets.first != *m_pendingCommand)
        return {};
    return m_pendingCommandSecrets.second;
}

QString ShellConfirmPoller::recentChoiceSummary() const
{
    if (m_pendingType != u"shell")
        return approvalMessage();
    // What ran, not what the model said it does.
    if (const std::optional<QString> command = redactedPendingCommand(); command && !command->trimmed().isEmpty())
        return *command;
    if (m_pendingDescription && !m_pendingDescription->isEmpty())
        return redactedSecrets(*m_pendingDescription);
    return approvalMessage();
}

void ShellConfirmPoller::recordRecentChoice(const QString& type, const std::optional<QString>& kind,
                                            const QString& summary, const QString& choice)
{
    RecentChoice record;
    record.id = QUuid::createUuid();
    record.timestamp = QDateTime::currentDateTime();
    record.type = type;
    record.kind = kind;
    record.summary = summary.trimmed();
    record.choice = choice;
    m_recentChoices.prepend(record);
    while (m_recentChoices.size() > kMaxRecentChoices)
        m_recentChoices.removeLast();
    emit recentChoicesChanged();
}

std::optional<PendingGrantFolder> ShellConfirmPoller::makePendingGrantFolder(const QString& requestID,
                                                                             const QJsonObject& context)
{
    const QString path = context.value(QStringLiteral("path")).toString().trimmed();
    if (path.isEmpty() || GrantFolderOffer::isTooBroad(path))
        return std::nullopt;
    PendingGrantFolder folder;
    folder.id = requestID;
    folder.title = context.value(QStringLiteral("title")).toString().trimmed();
    if (folder.title.isEmpty())
        folder.title = QStringLiteral("Allow access to this folder?");
    folder.message = context.value(QStringLiteral("message")).toString().trimmed();
    folder.path = path;
    return folder;
}

double ShellConfirmPoller::parseTimeoutSeconds(const QJsonValue& value)
{
    if (value.isDouble())
        return std::clamp(value.toDouble(), 30.0, 3600.0);
    return 300.0;
}

QList<DocumentChangeRow> ShellConfirmPoller::pendingDocumentChanges() const
{
    if (!m_pendingShellConfirm || m_pendingShellConfirm->kind != QLatin1String("document_change")
        || !m_pendingShellConfirm->details)
        return {};
    return m_pendingShellConfirm->details->documents;
}

BackendEndpoint* ShellConfirmPoller::backend() const
{
    return m_backend;
}
