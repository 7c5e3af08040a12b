#include "quickpanel/CompactQuickViewModel.h"

#include "activity/InboxRowParsers.h"
#include "app/BackendURL.h"
#include "app/VaultWorkspaceReload.h"
#include "chat/composer/ComposerSendPaths.h"
#include "chat/engine/NoteCommand.h"
#include "chat/transcript/VaultPreCaptureUpload.h"
#include "platform/JsonMembers.h"
#include "quickpanel/QuickPanelTexts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

constexpr std::chrono::milliseconds kQuickProjectsTimeout{10000};
constexpr std::chrono::milliseconds kQuickCaptureTimeout{15000};
const QString kQuickLeftOnServer = QStringLiteral("; uploaded files may remain on server");

} // namespace

QCoro::Task<> CompactQuickViewModel::loadCaptureProjects(CancelToken token)
{
    const std::optional<BackendConnection> connection = currentConnection();
    if (!connection)
        co_return;
    BackendRequest request =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("capture_projects")));
    request.timeout = kQuickProjectsTimeout;
    const BackendReply reply = co_await token.task(callBackend(token, request));
    if (!reply.isSuccess())
        co_return;
    const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    if (!object || !object->value(QStringLiteral("projects")).isArray())
        co_return;
    const QJsonArray rows = object->value(QStringLiteral("projects")).toArray();
    QList<CaptureProject> projects;
    for (const QJsonValue& row : rows) {
        if (!row.isObject())
            co_return;
        if (std::optional<CaptureProject> project = parseCaptureProject(row.toObject()))
            projects.append(std::move(*project));
    }
    m_captureProjects = projects;
    if (!m_selectedCaptureProjectID.isEmpty()) {
        bool listed = false;
        for (const CaptureProject& project : std::as_const(m_captureProjects))
            listed = listed || project.id == m_selectedCaptureProjectID;
        if (!listed)
            m_selectedCaptureProjectID.clear();
    }
    touch();
}

QCoro::Task<> CompactQuickViewModel::quickCapture(CancelToken token, std::optional<QString> overrideText)
{
    ensureQuickThread();
    if (m_isCapturing)
        co_return;
    QString raw = m_text;
    if (overrideText)
        raw = *overrideText;
    const QString t = raw.trimmed();
    if (const std::optional<QString> note = parseNoteCommand(t)) {
        const QString body = *note;
        co_await token.task(saveNoteToVault(token, body));
        co_return;
    }
    const QuickCaptureCommandParser::Result parsed =
        QuickCaptureCommandParser::parse(t, m_selectedCaptureProjectID, m_captureProjects);
    if (parsed.body.isEmpty() && m_attachmentURLs.isEmpty())
        co_return;
    const QString composer = m_text;
    const QList<QUrl> files = m_attachmentURLs;
    co_await token.task(runCapture(token, parsed.body, false, parsed, composer, files));
}

QCoro::Task<> CompactQuickViewModel::saveNoteToVault(CancelToken token, QString note)
{
    ensureQuickThread();
    if (m_isCapturing)
        co_return;
    const QString body = note.trimmed();
    if (body.isEmpty() && m_attachmentURLs.isEmpty())
        co_return;
    const QuickCaptureCommandParser::Result none;
    const QString composer = m_text;
    const QList<QUrl> files = m_attachmentURLs;
    co_await token.task(runCapture(token, body, true, none, composer, files));
}

QCoro::Task<> CompactQuickViewModel::runCapture(CancelToken token, QString body, bool isNote,
                                                QuickCaptureCommandParser::Result parsed, QString composerSnapshot,
                                                QList<QUrl> files)
{
    const std::optional<BackendConnection> connection = currentConnection();
    if (!connection) {
        setConnectionStatus(QuickPanelTexts::backendUnavailable);
        co_return;
    }
    m_isCapturing = true;
    touch();

    QStringList ids;
    if (!files.isEmpty()) {
        QPointer<QNetworkAccessManager> session = m_apiSession;
        ids = co_await token.task(VaultPreCaptureUpload::uploadFiles(token, files, *connection, session));
        if (ids.size() != files.size()) {
            const bool cleaned = co_await token.task(VaultPreCaptureUpload::rollbackDelete(token, ids, *connection, session));
            QString status = QStringLiteral("Could not upload attachment(s)");
            if (!cleaned)
                status += kQuickLeftOnServer;
            m_connectionStatus = status;
            m_isCapturing = false;
            touch();
            co_return;
        }
    }

    QJsonObject metadata{{QStringLiteral("surface"), QStringLiteral("quick")},
                         {QStringLiteral("attachment_count"), QString::number(files.size())},
                         {QStringLiteral("allow_duplicate"), true}};
    QString captureText = body;
    if (captureText.isEmpty())
        captureText = QStringLiteral("[Attached files]");
    QJsonObject capture{{QStringLiteral("text"), captureText}, {QStringLiteral("thread_id"), currentQuickThreadID()}};
    if (isNote) {
        metadata.insert(QStringLiteral("triage_state"), QStringLiteral("filed"));
        capture.insert(QStringLiteral("source"), QStringLiteral("vault"));
        capture.insert(QStringLiteral("section"), QString());
        capture.insert(QStringLiteral("tags"), QJsonArray());
    } else {
        capture.insert(QStringLiteral("source"), QStringLiteral("quick_panel"));
        capture.insert(QStringLiteral("project_id"), parsed.projectID);
        capture.insert(QStringLiteral("section"), parsed.section);
        capture.insert(QStringLiteral("tags"), QJsonArray::fromStringList(parsed.tags));
    }
    capture.insert(QStringLiteral("metadata"), metadata);
    if (!ids.isEmpty())
        capture.insert(QStringLiteral("attachment_refs"), QJsonArray::fromStringList(ids));

    BackendRequest request = makeBackendRequest(*connection, appendingPathSegment(connection->baseURL, QStringLiteral("captures")), "POST");
    request.jsonBody = QJsonDocument(capture).toJson(QJsonDocument::Compact);
    request.timeout = kQuickCaptureTimeout;
    const BackendReply reply = co_await token.task(callBackend(token, request));

    if (!reply.isSuccess()) {
        QString status = QStringLiteral("Capture failed");
        if (reply.timedOut) {
            // The capture may have been stored: its files stay, and the user checks first.
            m_connectionStatus = QStringLiteral("Capture timed out; check Vault before retrying");
            m_isCapturing = false;
            touch();
            co_return;
        }
        if (reply.status == 409)
            status = QStringLiteral("Already captured");
        QPointer<QNetworkAccessManager> session = m_apiSession;
        bool cleaned = true;
        if (!ids.isEmpty())
            cleaned = co_await token.task(VaultPreCaptureUpload::rollbackDelete(token, ids, *connection, session));
        if (!cleaned)
            status += kQuickLeftOnServer;
        m_connectionStatus = status;
        m_isCapturing = false;
        touch();
        co_return;
    }

    std::optional<QJsonObject> created;
    bool duplicate = false;
    if (const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()))) {
        const QJsonValue captureValue = object->value(QStringLiteral("capture"));
        if (captureValue.isObject() && captureValue.toObject().value(QStringLiteral("id")).isString()) {
            created = captureValue.toObject();
            m_lastCaptureID = created->value(QStringLiteral("id")).toString();
        }
        duplicate = object->value(QStringLiteral("duplicate")).toBool(false);
    }
    QString notice = QStringLiteral("Saved to Vault (All Notes)");
    if (!isNote && parsed.warning) {
        notice = *parsed.warning;
    } else if (duplicate) {
        notice = QStringLiteral("Already captured");
    } else if (!isNote) {
        notice = QStringLiteral("Saved to Inbox");
        if (!parsed.projectName.isEmpty())
            notice = QStringLiteral("Saved to ") + parsed.projectName;
    }
    m_captureNotice = notice;
    const quint64 noticeGeneration = ++m_captureNoticeGeneration;
    m_connectionStatus.clear();
    clearCapturedComposer(composerSnapshot, files);
    postVaultWorkspaceShouldReload(created);
    m_timerClock->schedule(m_timing.noticeLifetime.count(), this, [this, isNote, noticeGeneration] {
        // A later capture's notice keeps its own lifetime.
        if (noticeGeneration != m_captureNoticeGeneration)
            return;
        const QString& shown = m_captureNotice;
        const bool transient = isNote ? (shown == QLatin1String("Saved to Vault (All Notes)") || shown == QLatin1String("Already captured"))
                                      : (shown.startsWith(QLatin1String("Saved to")) || shown == QLatin1String("Already captured")
                                         || shown == QLatin1String("Choose project")
                                         || shown.startsWith(QLatin1String("Project not found")));
        if (transient) {
            m_captureNotice.clear();
            touch();
        }
    });
    m_isCapturing = false;
    touch();
}

void CompactQuickViewModel::clearCapturedComposer(const QString& composerSnapshot, const QList<QUrl>& files)
{
    // Only what was captured leaves the composer; text typed or files added meanwhile stay.
    m_text = ComposerSendPaths::composerTextAfterSent(composerSnapshot, m_text);
    for (const QUrl& file : files)
        m_attachmentURLs.removeOne(file);
}
