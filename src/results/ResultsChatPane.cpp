#include "results/ResultsChatPane.h"

#include "app/BackendEndpointCalls.h"
#include "chat/engine/ChatViewModel.h"
#include "results/ResultsSession.h"

#include <QObject>

QString ResultsChatPaneRules::label(const std::optional<QString>& projectTitle, const std::optional<qint64>& revisionNumber)
{
    QString label = workspaceChatNameOr(projectTitle.value_or(QString()), QObject::tr("this result"));
    if (revisionNumber)
        label += QObject::tr(" · Revision %1").arg(*revisionNumber);
    return label;
}

WorkspaceChatHeader ResultsChatPaneRules::header(const ResultsSession& session)
{
    WorkspaceChatHeader header;
    header.symbol = QStringLiteral("doc.richtext");
    header.tooltip = QObject::tr("Kavo answers with this result in view.");
    header.label = label(session.projectTitle(), session.revisionNumber());
    if (isSomethingOpen(session)) {
        header.placeholder = QObject::tr("Ask about this result");
        header.emptyPrompt =
            QObject::tr("Ask anything about %1. You can compare revisions or request a change.").arg(header.label);
    } else {
        header.placeholder = QObject::tr("Ask about your results");
        header.emptyPrompt = QObject::tr("Open a result to discuss it. Kavo can compare revisions and make changes.");
    }
    return header;
}

QJsonObject ResultsChatPaneRules::focus(const ResultsSession& session)
{
    std::optional<QString> projectID = session.viewingProjectID();
    if (!projectID)
        projectID = session.boundProjectID();
    if (!projectID || projectID->trimmed().isEmpty())
        return {};
    QJsonObject focus;
    focus.insert(QStringLiteral("project_id"), projectID->trimmed());
    if (session.projectTitle() && !session.projectTitle()->trimmed().isEmpty())
        focus.insert(QStringLiteral("title"), session.projectTitle()->trimmed());
    if (session.revisionNumber())
        focus.insert(QStringLiteral("revision"), *session.revisionNumber());
    return focus;
}

bool ResultsChatPaneRules::isSomethingOpen(const ResultsSession& session)
{
    return session.viewingProjectID() || session.boundProjectID() || session.current();
}

QString ResultsChatPaneRules::thread(const ResultsSession& session)
{
    if (const std::optional<QString>& viewing = session.viewingProjectID()) {
        if (const std::optional<QString> thread = session.threadIDForProject(*viewing))
            return *thread;
    }
    if (const std::optional<QString> bound = session.boundProjectID()) {
        if (const std::optional<QString> thread = session.threadIDForProject(*bound))
            return *thread;
    }
    return session.boundThreadID();
}

ResultsChatPane::ResultsChatPane(ResultsSession* session, ChatViewModel* chat, BackendEndpoint* backend, QWidget* parent)
    : WorkspaceChatPane(chat, backend, parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("ResultsChatPane"));
    if (m_session) {
        connect(m_session, &ResultsSession::sessionChanged, this, &ResultsChatPane::refresh);
        connect(m_session, &ResultsSession::boundThreadChanged, this, &ResultsChatPane::refresh);
        connect(m_session, &ResultsSession::catalogChanged, this, &ResultsChatPane::refresh);
    }
    refresh();
}

WorkspaceChatHeader ResultsChatPane::currentHeader() const
{
    if (!m_session)
        return {};
    return ResultsChatPaneRules::header(*m_session);
}

EmbeddedChatView::Focus ResultsChatPane::currentFocus() const
{
    EmbeddedChatView::Focus focus;
    focus.results = m_session ? ResultsChatPaneRules::focus(*m_session) : QJsonObject();
    return focus;
}

QString ResultsChatPane::currentThreadKey() const
{
    return m_session ? ResultsChatPaneRules::thread(*m_session) : QString();
}

QCoro::Task<> ResultsChatPane::bindThread(CancelToken)
{
    if (!m_session || !backendIsReady())
        co_return;
    const QString thread = ResultsChatPaneRules::thread(*m_session).trimmed();
    if (!thread.isEmpty() && m_chat)
        m_chat->switchThread(m_backend.data(), thread);
}
