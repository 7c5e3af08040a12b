#include "quickpanel/CompactQuickViewModel.h"

#include "app/BackendURL.h"
#include "chat/composer/ComposerPasteboard.h"
#include "chat/composer/ComposerSendPaths.h"
#include "chat/engine/MultipartFormField.h"
#include "chat/engine/NoteCommand.h"
#include "platform/JsonMembers.h"
#include "platform/UserDefaults.h"
#include "quickpanel/QuickHistoryRows.h"
#include "quickpanel/QuickPanelMesh.h"
#include "quickpanel/QuickPanelRecents.h"
#include "quickpanel/QuickPanelTexts.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <memory>

namespace {

constexpr std::chrono::milliseconds kQuickSendTimeout{20000};
constexpr std::chrono::milliseconds kQuickHistoryTimeout{15000};
constexpr std::chrono::milliseconds kQuickMultipartTimeout{120000};
constexpr std::chrono::milliseconds kQuickRecentsTimeout{10000};

} // namespace

CompactQuickViewModel::QuickMeshSendEndSignal::~QuickMeshSendEndSignal()
{
    if (!m_model)
        return;
    m_model->m_meshSendRunning = false;
    emit m_model->meshSendEnded();
}

QCoro::Task<BackendReply> CompactQuickViewModel::callBackend(CancelToken token, BackendRequest request)
{
    QPointer<QNetworkAccessManager> session = m_apiSession;
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    co_return reply;
}

void CompactQuickViewModel::acceptSend()
{
    UserDefaults::standard().setValue(lastContactKey, now());
    organizeQuickThreadIfNeeded();
    setConnectionStatus(QString());
}

void CompactQuickViewModel::refuseQuickSend(const BackendReply& reply)
{
    const int status = reply.status.value_or(0);
    if (!QuickPanelTexts::refusedAsErased(reply.data, status)) {
        setConnectionStatus(QuickPanelTexts::sendErrorText(reply.data, status));
        restoreComposerAfterFailedSend();
        return;
    }
    // The panel's conversation was erased from the list: the text stays, and the next send starts
    // a new conversation (as an idle one is replaced).
    m_quickThreadErased = true;
    setConnectionStatus(QuickPanelTexts::threadErased);
    restoreComposerAfterFailedSend();
}

QCoro::Task<> CompactQuickViewModel::sendQuickMessage(CancelToken token)
{
    ensureQuickThread();
    const QString trimmed = m_text.trimmed();
    if (m_isSending) {
        // Typed while a command or a send is under way: kept, and sent once that one is done. A
        // second Return over the text going out already adds nothing.
        bool newFiles = false;
        for (const QUrl& file : std::as_const(m_attachmentURLs))
            newFiles = newFiles || !m_pendingSendAttachmentURLs.contains(file);
        if (!ComposerSendPaths::composerTextAfterSent(m_textGoingOut, m_text).trimmed().isEmpty() || newFiles) {
            m_sendWhenDone = true;
            setConnectionStatus(QuickPanelTexts::sendsWhenDone);
            touch();
        }
        co_return;
    }
    if (trimmed.isEmpty() && m_attachmentURLs.isEmpty())
        co_return;
    const std::optional<BackendConnection> connection = currentConnection();
    if (!connection) {
        setConnectionStatus(QuickPanelTexts::backendUnavailable);
        co_return;
    }
    m_isSending = true;
    m_textGoingOut = trimmed;
    touch();

    if (!trimmed.isEmpty()) {
        const bool handled = co_await token.task(handleSlashCommand(token, trimmed));
        if (handled) {
            m_isSending = false;
            touch();
            sendWhatWaits();
            co_return;
        }
    }
    const QList<QUrl> attachments = m_attachmentURLs;
    if (!attachments.isEmpty()) {
        if (QuickPanelMesh::isMeshSendPhrase(trimmed)) {
            m_meshSendRunning = true;
            const BackendConnection meshConnection = *connection;
            m_meshSendTask.start([this, trimmed, attachments, meshConnection](CancelToken meshToken) -> QCoro::Task<> {
                // Says so however the send ends: done, failed or cancelled when the panel hides.
                const QuickMeshSendEndSignal ended(this);
                co_await meshToken.task(performMeshSend(meshToken, trimmed, attachments, meshConnection));
            });
            if (m_meshSendRunning)
                co_await token.signal(this, &CompactQuickViewModel::meshSendEnded);
            m_isSending = false;
            touch();
            sendWhatWaits();
            co_return;
        }
        beginPendingSend(trimmed, attachments);
        co_await token.task(sendQuickMultipartMessage(token, trimmed, attachments, *connection));
        co_return;
    }
    if (trimmed.isEmpty()) {
        m_isSending = false;
        touch();
        co_return;
    }
    beginPendingSend(trimmed, {});

    const QUrl url = loopbackNormalizedURL(appendingPathSegment(connection->baseURL, QStringLiteral("send")));
    BackendRequest request = makeBackendRequest(*connection, url, "POST");
    const QJsonObject body{{QStringLiteral("text"), trimmed},
                           {QStringLiteral("thread_id"), currentQuickThreadID()},
                           {QStringLiteral("surface"), QStringLiteral("quick")}};
    request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeout = kQuickSendTimeout;
    const BackendReply reply = co_await token.task(callBackend(token, request));
    if (!reply.status) {
        setConnectionStatus(QuickPanelTexts::failedToSend);
        restoreComposerAfterFailedSend();
    } else if (!reply.isSuccess()) {
        refuseQuickSend(reply);
    } else {
        acceptSend();
    }
}

QCoro::Task<> CompactQuickViewModel::sendQuickMultipartMessage(CancelToken token, QString text, QList<QUrl> files,
                                                               BackendConnection connection)
{
    if (files.isEmpty()) {
        setConnectionStatus(QStringLiteral("Could not read dropped files"));
        restoreComposerAfterFailedSend();
        co_return;
    }
    const QString boundary = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    auto body = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    body->setBoundary(boundary.toLatin1());
    appendFormTextPart(*body, QStringLiteral("text"), text);
    appendFormTextPart(*body, QStringLiteral("thread_id"), currentQuickThreadID());
    appendFormTextPart(*body, QStringLiteral("surface"), QStringLiteral("quick"));
    for (const QUrl& file : std::as_const(files)) {
        // Files stream from disk while the request is sent; nothing is read whole here.
        auto* device = new QFile(file.toLocalFile(), body.get());
        const QFileInfo info(file.toLocalFile());
        if (!info.isFile() || !device->open(QIODevice::ReadOnly)) {
            setConnectionStatus(QStringLiteral("Could not read ") + info.fileName() + u'.');
            restoreComposerAfterFailedSend();
            co_return;
        }
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=\"files\"; filename=\""
                                                     + escapedFormParameter(info.fileName()) + '"');
        part.setRawHeader("Content-Type", mimeTypeForFileURL(file).toUtf8());
        part.setBodyDevice(device);
        body->append(part);
    }
    const QUrl url = loopbackNormalizedURL(appendingPathSegment(connection.baseURL, QStringLiteral("message")));
    BackendRequest request = makeBackendRequest(connection, url, "POST");
    request.multipartBody = body;
    request.timeout = kQuickMultipartTimeout;
    const BackendReply reply = co_await token.task(callBackend(token, request));
    if (!reply.status) {
        setConnectionStatus(QuickPanelTexts::failedToSend);
        restoreComposerAfterFailedSend();
        co_return;
    }
    if (!reply.isSuccess()) {
        refuseQuickSend(reply);
        co_return;
    }
    const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    // A refusal is a refusal whatever shape its "file_errors" has.
    if (object && object->value(QStringLiteral("ok")).isBool() && !object->value(QStringLiteral("ok")).toBool()) {
        QStringList errors;
        const QJsonValue fileErrors = object->value(QStringLiteral("file_errors"));
        if (fileErrors.isArray()) {
            for (const QJsonValue& error : fileErrors.toArray()) {
                if (error.isString())
                    errors.append(error.toString());
            }
        }
        if (!errors.isEmpty())
            setConnectionStatus(QStringLiteral("Some attachments failed: ") + errors.join(QStringLiteral("; ")));
        else
            setConnectionStatus(QStringLiteral("Failed to send attachment."));
        restoreComposerAfterFailedSend();
        co_return;
    }
    acceptSend();
}

QCoro::Task<bool> CompactQuickViewModel::handleSlashCommand(CancelToken token, QString text)
{
    const QString t = text.trimmed();
    const QString l = t.toLower();
    if (l == QLatin1String("/help") || l.startsWith(QLatin1String("/help "))) {
        showHelpReply();
        co_return true;
    }
    if (l == QLatin1String("/new")) {
        const QList<QUrl> dropped = m_attachmentURLs;
        m_newThreadCommand = t;
        const QString oldThread = currentQuickThreadID();
        co_await token.task(organizeQuickThread(token, oldThread));
        startNewQuickThread();
        const QString newThread = currentQuickThreadID();
        co_await token.task(organizeQuickThread(token, newThread));
        // The filing may take seconds: what was typed or attached meanwhile is for the new thread.
        m_text = ComposerSendPaths::composerTextAfterSent(t, m_text);
        m_newThreadCommand.clear();
        for (const QUrl& url : dropped)
            m_attachmentURLs.removeOne(url);
        m_connectionStatus.clear();
        m_activityStatus.clear();
        m_captureNotice.clear();
        resetRunState();
        touch();
        co_return true;
    }
    if (l == QLatin1String("/capture") || l.startsWith(QLatin1String("/capture "))) {
        QString argument;
        if (l.startsWith(QLatin1String("/capture ")))
            argument = t.mid(9).trimmed();
        std::optional<QString> overrideText = argument;
        co_await token.task(quickCapture(token, overrideText));
        co_return true;
    }
    if (const std::optional<QString> note = parseNoteCommand(t)) {
        const QString body = *note;
        co_await token.task(saveNoteToVault(token, body));
        co_return true;
    }
    co_return false;
}

void CompactQuickViewModel::showHelpReply()
{
    QuickPanelMessage help;
    help.text = QuickPanelTexts::commandHelpText();
    m_messages.append(help);
    m_text.clear();
    m_attachmentURLs.clear();
    bumpAutoScroll();
    touch();
}

QCoro::Task<> CompactQuickViewModel::loadQuickHistory(CancelToken token)
{
    ensureQuickThread();
    const std::optional<BackendConnection> connection = currentConnection();
    if (!connection) {
        setConnectionStatus(QuickPanelTexts::backendUnavailable);
        co_return;
    }
    // A reply cut off under the panel is stored first, so the history read next holds it.
    if (m_cutOffReply)
        co_await token.task(handOverCutOffReply(token, *connection));
    const QUrl path = loopbackNormalizedURL(appendingPathSegments(connection->baseURL, QStringLiteral("chat/messages")));
    const QUrl url = withQueryItems(path, {{QStringLiteral("thread_id"), currentQuickThreadID()}});
    if (!url.isValid())
        co_return;
    BackendRequest request = makeBackendRequest(*connection, url);
    request.timeout = kQuickHistoryTimeout;
    const BackendReply reply = co_await token.task(callBackend(token, request));
    if (!reply.status) {
        setConnectionStatus(QStringLiteral("Could not load history"));
        co_return;
    }
    if (*reply.status == 401 || *reply.status == 403) {
        setConnectionStatus(QStringLiteral("Auth failed (history)"));
        co_return;
    }
    if (*reply.status >= 500 && *reply.status <= 599) {
        setConnectionStatus(QStringLiteral("Backend error (history)"));
        co_return;
    }
    std::optional<QJsonValue> json;
    if (reply.isSuccess())
        json = reply.json();
    bool readable = json && json->isArray();
    if (readable) {
        for (const QJsonValue& row : json->toArray())
            readable = readable && row.isObject();
    }
    if (!readable) {
        setConnectionStatus(QStringLiteral("Could not load history"));
        co_return;
    }
    const bool showTools = showToolBubblesInChat();
    QList<QuickPanelMessage> loaded;
    for (const QJsonValue& row : json->toArray()) {
        if (std::optional<QuickPanelMessage> message = quickMessageFromHistoryRow(row.toObject(), showTools))
            loaded.append(std::move(*message));
    }
    showCutOffReplyNotStoredYet(loaded);
    m_messages = loaded;
    m_connectionStatus.clear();
    clearComposerIfSendConfirmed();
    bumpAutoScroll();
    touch();
    if (!loaded.isEmpty())
        organizeQuickThreadIfNeeded();
}

QCoro::Task<> CompactQuickViewModel::postQuickPanelRecents(CancelToken token)
{
    const std::optional<BackendConnection> connection = currentConnection();
    if (!connection)
        co_return;
    QJsonArray items;
    for (const QuickPanelRecents::Item& item : QuickPanelRecents::recentItems(20))
        items.append(item.payload());
    BackendRequest request = makeBackendRequest(*connection, appendingPathSegment(connection->baseURL, QStringLiteral("recents")), "POST");
    request.jsonBody = QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson(QJsonDocument::Compact);
    request.timeout = kQuickRecentsTimeout;
    co_await token.task(callBackend(token, request));
}
