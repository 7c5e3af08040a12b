#include "dashboard/DashboardChatViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "platform/JsonMembers.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>

KAVO_LOGGING_CATEGORY(dashboardChatLog, "DashboardChat")

namespace {

constexpr std::chrono::milliseconds kDashboardChatRequestTimeout{30000};
const QString kDashboardChatTitle = QStringLiteral("Dashboard");

} // namespace

DashboardChatMessage DashboardChatMessage::make(const QString& text, bool isUser, bool isStreaming)
{
    return DashboardChatMessage{QUuid::createUuid(), text, isUser, isStreaming};
}

std::optional<DashboardChatCommand> parseDashboardSlashCommand(const QString& text)
{
    const QString command = text.trimmed().toLower();
    if (command == QLatin1String("/new"))
        return DashboardChatCommand::New;
    if (command == QLatin1String("/help") || command.startsWith(QLatin1String("/help ")))
        return DashboardChatCommand::Help;
    return std::nullopt;
}

QList<DashboardChatMessage> dashboardMessagesFromHistory(const QJsonArray& rows, int limit)
{
    QList<DashboardChatMessage> messages;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QJsonValue role = row.value(QStringLiteral("role"));
        if (!role.isString())
            continue;
        const bool isUser = role.toString() == QLatin1String("user");
        if (!isUser && role.toString() != QLatin1String("assistant"))
            continue;
        const QString content = row.value(QStringLiteral("content")).toString().trimmed();
        const bool cutOff = !isUser && row.value(QStringLiteral("kind")).toString().trimmed() == QLatin1String("interrupted");
        if (cutOff && content.isEmpty()) {
            // The closing row of a reply cut in a tool or before its first word.
            if (messages.isEmpty() || messages.last().isUser)
                messages.append(DashboardChatMessage::make(QString(), false));
            messages.last().isInterrupted = true;
            continue;
        }
        if (content.isEmpty() || content == QLatin1String("init"))
            continue;
        messages.append(DashboardChatMessage::make(content, isUser));
        messages.last().isInterrupted = cutOff;
    }
    if (limit >= 0 && messages.size() > limit)
        messages = messages.mid(messages.size() - limit);
    return messages;
}

bool isSameDashboardTranscript(const QList<DashboardChatMessage>& a, const QList<DashboardChatMessage>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).isUser != b.at(i).isUser || a.at(i).text.trimmed() != b.at(i).text.trimmed()
            || a.at(i).isInterrupted != b.at(i).isInterrupted)
            return false;
    }
    return true;
}

DashboardChatViewModel::DashboardChatViewModel(QObject* parent)
    : QObject(parent)
    , m_session(makeLoopbackSession(this))
{
}

DashboardChatViewModel::~DashboardChatViewModel() = default;

void DashboardChatViewModel::setMessages(QList<DashboardChatMessage> messages)
{
    if (messages == m_messages)
        return;
    m_messages = std::move(messages);
    emit messagesChanged();
}

void DashboardChatViewModel::setComposerText(const QString& text)
{
    if (text == m_composerText)
        return;
    m_composerText = text;
    emit composerTextChanged();
}

void DashboardChatViewModel::setStatusLine(const QString& text)
{
    if (text == m_statusLine)
        return;
    m_statusLine = text;
    emit statusLineChanged();
}

void DashboardChatViewModel::setIsSending(bool sending)
{
    if (sending == m_isSending)
        return;
    m_isSending = sending;
    emit isSendingChanged();
}

void DashboardChatViewModel::setIsWorking(bool working)
{
    if (working == m_isWorking)
        return;
    m_isWorking = working;
    emit isWorkingChanged();
}

QString DashboardChatViewModel::storeNewThreadID()
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    UserDefaults::standard().setValue(QString::fromLatin1(kThreadIDKey), id);
    return id;
}

QString DashboardChatViewModel::threadID()
{
    const QString stored = UserDefaults::standard().stringValue(QString::fromLatin1(kThreadIDKey)).trimmed();
    if (!stored.isEmpty())
        return stored;
    return storeNewThreadID();
}

void DashboardChatViewModel::setBackend(BackendEndpoint* backend)
{
    QObject::disconnect(m_backendWatch);
    m_backend = backend;
    m_streamAddressKey = endpointAddressKey(backend);
    m_backendWatch = observeEndpointConnection(backend, this, [this] { backendConnectionChanged(); });
}

// A backend restarted on a new address or token gets the stream at once: the connection to the
// old one may never report its end.
void DashboardChatViewModel::backendConnectionChanged()
{
    const QString key = endpointAddressKey(m_backend.data());
    if (key == m_streamAddressKey)
        return;
    m_streamAddressKey = key;
    // A stream kept waiting for an address is opened again when one comes.
    if (m_streamTask.isRunning())
        startStreamTask();
}

void DashboardChatViewModel::stop()
{
    m_streamTask.cancel();
    m_reconcileTask.cancel();
}

void DashboardChatViewModel::send()
{
    // A send that is still waiting for its reply keeps its task; a second one is refused inside.
    if (m_isSending)
        return;
    m_sendTask.start([this](CancelToken token) { return sendNow(token); });
}

void DashboardChatViewModel::handleSlashCommand(DashboardChatCommand command)
{
    if (command == DashboardChatCommand::New) {
        startNewConversation();
        return;
    }
    QList<DashboardChatMessage> next = m_messages;
    next.append(DashboardChatMessage::make(tr("Commands:") + QLatin1Char('\n') + tr("/new — start a fresh conversation")
                                               + QLatin1Char('\n') + tr("/help — show this list"),
                                           false));
    setMessages(std::move(next));
}

void DashboardChatViewModel::startNewConversation()
{
    m_streamTask.cancel();
    m_reconcileTask.cancel();
    // A reply of the old thread that never reported its end must not lock the new one.
    m_sendTask.cancel();
    storeNewThreadID();
    m_agentBuffer.clear();
    m_streamingMessageID.reset();
    m_pendingSendSnapshot.clear();
    setMessages({});
    setStatusLine(QString());
    setIsWorking(false);
    setIsSending(false);
    connectStream();
}

void DashboardChatViewModel::restoreAfterSendError(const QString& message)
{
    const QString taken = m_pendingSendSnapshot;
    m_pendingSendSnapshot.clear();
    if (!taken.isEmpty()) {
        if (m_composerText.trimmed().isEmpty())
            setComposerText(taken);
        if (!m_messages.isEmpty() && m_messages.last().isUser && m_messages.last().text == taken) {
            QList<DashboardChatMessage> next = m_messages;
            next.removeLast();
            setMessages(std::move(next));
        }
    }
    setStatusLine(message);
    setIsSending(false);
}

QCoro::Task<BackendReply> DashboardChatViewModel::chatRequest(CancelToken token, QUrl url, QByteArray method,
                                                              std::optional<QJsonObject> body)
{
    // Base URL and token are read as each request starts, so a restarted backend is followed.
    const std::optional<BackendConnection> connection = connectionNow(m_backend.data());
    if (!connection)
        co_return BackendReply{};
    BackendRequest request = makeBackendRequest(*connection, url, method);
    request.timeout = kDashboardChatRequestTimeout;
    if (body)
        request.jsonBody = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    QPointer<QNetworkAccessManager> session = m_session;
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, session, request);
    co_return co_await token.task(std::move(sending));
}

QCoro::Task<> DashboardChatViewModel::sendNow(CancelToken token)
{
    if (m_isSending)
        co_return;
    const QString text = m_composerText.trimmed();
    if (text.isEmpty())
        co_return;
    if (const std::optional<DashboardChatCommand> command = parseDashboardSlashCommand(text)) {
        setComposerText(QString());
        handleSlashCommand(*command);
        co_return;
    }
    const std::optional<BackendConnection> connection = connectionNow(m_backend.data());
    if (!connection) {
        setStatusLine(tr("Backend unavailable"));
        co_return;
    }
    const QUrl baseURL = connection->baseURL;
    setIsSending(true);
    setStatusLine(tr("Sending…"));
    const QString thread = threadID();
    connectStream();

    // The user's line shows at once, before the reply can start streaming; a refused send
    // takes it back.
    const DashboardChatMessage sent = DashboardChatMessage::make(text, true);
    QList<DashboardChatMessage> shown = m_messages;
    shown.append(sent);
    setMessages(std::move(shown));
    m_agentBuffer.clear();
    m_streamingMessageID.reset();

    QCoro::Task<> ensuring = ensureConversation(token, baseURL, thread);
    co_await token.task(std::move(ensuring));

    QJsonObject body;
    body.insert(QStringLiteral("text"), text);
    body.insert(QStringLiteral("research_mode"), false);
    body.insert(QStringLiteral("thread_id"), thread);
    body.insert(QStringLiteral("surface"), QStringLiteral("dashboard"));
    const QUrl url = loopbackNormalizedURL(appendingPathSegments(baseURL, QStringLiteral("send")));
    QCoro::Task<BackendReply> posting = chatRequest(token, url, QByteArray("POST"), std::optional<QJsonObject>(body));
    const BackendReply reply = co_await token.task(std::move(posting));

    const auto takeBack = [this, &sent] {
        QList<DashboardChatMessage> next = m_messages;
        next.removeIf([&sent](const DashboardChatMessage& message) { return message.id == sent.id; });
        setMessages(std::move(next));
    };
    if (reply.isSuccess()) {
        m_pendingSendSnapshot = text;
        // Only the text that was sent goes; what the user typed since stays.
        const QString now = m_composerText;
        if (now.trimmed() == text)
            setComposerText(QString());
        else if (now.trimmed().startsWith(text))
            setComposerText(now.trimmed().mid(text.size()).trimmed());
        setStatusLine(QString());
        QCoro::Task<> filing = fileThreadInDashboardFolder(token, baseURL, thread);
        co_await token.task(std::move(filing));
        co_return;
    }
    takeBack();
    setIsSending(false);
    if (reply.status == 409) {
        setStatusLine(tr("Wait for the current reply to finish before sending again."));
    } else if (reply.status) {
        setStatusLine(tr("Send failed"));
    } else {
        qCCritical(dashboardChatLog, "send failed: %s",
                   qUtf8Printable(Log::privateValue(reply.error.value_or(QStringLiteral("no reply")))));
        setStatusLine(tr("Couldn't send — check that the backend is running."));
    }
}

void DashboardChatViewModel::scheduleReconcile(int delayMilliseconds)
{
    const int delay = std::max(0, delayMilliseconds);
    m_reconcileTask.start([this, delay](CancelToken token) { return reconcileAfter(token, delay); });
}

QCoro::Task<> DashboardChatViewModel::reconcileAfter(CancelToken token, int delayMilliseconds)
{
    if (delayMilliseconds > 0)
        co_await token.sleep(std::chrono::milliseconds(delayMilliseconds));
    QCoro::Task<> reconciling = reconcileWithHistory(token);
    co_await token.task(std::move(reconciling));
}

QCoro::Task<> DashboardChatViewModel::reconcileWithHistory(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_backend.data());
    if (!connection)
        co_return;
    if (m_streamingMessageID || m_isWorking)
        co_return;
    const QUrl path = loopbackNormalizedURL(appendingPathSegments(connection->baseURL, QStringLiteral("chat/messages")));
    const QUrl url = withQueryItems(path, {{QStringLiteral("thread_id"), threadID()}});
    QCoro::Task<BackendReply> reading = chatRequest(token, url, QByteArray("GET"), std::optional<QJsonObject>());
    const BackendReply reply = co_await token.task(std::move(reading));
    if (!reply.isSuccess())
        co_return;
    const std::optional<QJsonValue> json = reply.json();
    if (!json || !json->isArray())
        co_return;
    const QJsonArray rows = json->toArray();
    for (const QJsonValue& row : rows) {
        if (!row.isObject())
            co_return;
    }
    if (m_streamingMessageID || m_isWorking)
        co_return;
    QList<DashboardChatMessage> history = dashboardMessagesFromHistory(rows, kHistoryLimit);
    if (isSameDashboardTranscript(m_messages, history))
        co_return;
    setMessages(std::move(history));
}

// ---- Conversation set-up ---------------------------------------------------------------------

QCoro::Task<> DashboardChatViewModel::ensureConversation(CancelToken token, QUrl baseURL, QString threadID)
{
    QJsonObject body;
    body.insert(QStringLiteral("thread_id"), threadID);
    body.insert(QStringLiteral("title"), kDashboardChatTitle);
    const QUrl url = appendingPathSegments(baseURL, QStringLiteral("conversations/ensure"));
    QCoro::Task<BackendReply> posting = chatRequest(token, url, QByteArray("POST"), std::optional<QJsonObject>(body));
    co_await token.task(std::move(posting));
}

QCoro::Task<std::optional<QString>> DashboardChatViewModel::ensureDashboardFolderID(CancelToken token, QUrl baseURL)
{
    const QUrl url = appendingPathSegments(baseURL, QStringLiteral("conversations/folders"));
    QCoro::Task<BackendReply> listing = chatRequest(token, url, QByteArray("GET"), std::optional<QJsonObject>());
    const BackendReply listed = co_await token.task(std::move(listing));
    // Only a list that was read and holds no "Dashboard" folder leads to a new one; a failed
    // read would otherwise make a duplicate each time.
    if (!listed.isSuccess())
        co_return std::nullopt;
    const std::optional<QJsonValue> json = listed.json();
    if (!json || !json->isArray())
        co_return std::nullopt;
    const QJsonArray folders = json->toArray();
    for (const QJsonValue& value : folders) {
        if (!value.isObject())
            co_return std::nullopt;
    }
    for (const QJsonValue& value : folders) {
        const QJsonObject folder = value.toObject();
        const QString name = folder.value(QStringLiteral("name")).toString().trimmed();
        const QJsonValue id = folder.value(QStringLiteral("id"));
        if (name.compare(kDashboardChatTitle, Qt::CaseInsensitive) == 0 && id.isString())
            co_return id.toString();
    }
    QJsonObject body;
    body.insert(QStringLiteral("name"), kDashboardChatTitle);
    QCoro::Task<BackendReply> creating = chatRequest(token, url, QByteArray("POST"), std::optional<QJsonObject>(body));
    const BackendReply created = co_await token.task(std::move(creating));
    if (!created.isSuccess())
        co_return std::nullopt;
    const std::optional<QJsonObject> object = jsonObjectOf(created.data.value_or(QByteArray()));
    if (!object || !object->value(QStringLiteral("id")).isString())
        co_return std::nullopt;
    co_return object->value(QStringLiteral("id")).toString();
}

QCoro::Task<> DashboardChatViewModel::fileThreadInDashboardFolder(CancelToken token, QUrl baseURL, QString threadID)
{
    QCoro::Task<std::optional<QString>> finding = ensureDashboardFolderID(token, baseURL);
    const std::optional<QString> folderID = co_await token.task(std::move(finding));
    if (!folderID)
        co_return;
    QUrl url = appendingPathSegments(baseURL, QStringLiteral("conversations"));
    url = appendingPathSegment(url, pathIDOrInvalid(threadID));
    url = appendingPathSegment(url, QStringLiteral("organize"));
    QJsonObject body;
    body.insert(QStringLiteral("folder_id"), *folderID);
    QCoro::Task<BackendReply> patching = chatRequest(token, url, QByteArray("PATCH"), std::optional<QJsonObject>(body));
    co_await token.task(std::move(patching));
}
