#include "quickpanel/QuickPanelMesh.h"

#include "mesh/MeshHTTP.h"
#include "platform/JsonMembers.h"
#include "text/DiacriticFolding.h"

#include <QByteArray>
#include <QJsonArray>
#include <QStringList>

std::optional<QuickPanelMeshSession> QuickPanelMeshSession::fromJson(const QJsonObject& object)
{
    const QString sessionId = stringMember(object, QStringLiteral("session_id"));
    const QString fingerprint = stringMember(object, QStringLiteral("peer_fingerprint"));
    if (sessionId.isEmpty() || fingerprint.isEmpty())
        return std::nullopt;
    QuickPanelMeshSession session;
    session.sessionId = sessionId;
    session.peerFingerprint = fingerprint;
    session.peerHostname = stringMember(object, QStringLiteral("peer_hostname"));
    session.peerNickname = stringMember(object, QStringLiteral("peer_nickname")).trimmed();
    session.meshIntroHint = stringMember(object, QStringLiteral("mesh_intro_hint")).trimmed();
    return session;
}

namespace QuickPanelMesh {

bool isMeshSendPhrase(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t.startsWith(QLatin1String("/mesh-send")))
        return true;
    if (t.contains(QLatin1String("mailto:")))
        return false;
    if (t.contains(u'@') && t.contains(QLatin1String("send")))
        return false;
    if (t.contains(QLatin1String("send to printer")))
        return false;
    return t.contains(QLatin1String("send to ")) || t.contains(QLatin1String("transfer to "));
}

QString extractMeshPeerName(const QString& text)
{
    QString s = text.trimmed();
    if (s.toLower().startsWith(QLatin1String("/mesh-send")))
        s = s.mid(10).trimmed();
    const QString lower = s.toLower();
    for (const char* marker : {"send to ", "transfer to ", " to "}) {
        const qsizetype at = lower.lastIndexOf(QLatin1String(marker));
        if (at >= 0)
            return s.mid(at + qsizetype(qstrlen(marker))).trimmed();
    }
    return s;
}

bool meshNameMatches(const QString& field, const QString& query)
{
    const QString f = diacriticFolded(field);
    const QString q = diacriticFolded(query);
    if (q.isEmpty())
        return false;
    return f.contains(q) || (!f.isEmpty() && q.contains(f));
}

namespace {

QString meshPeerList(const QList<QuickPanelMeshSession>& sessions)
{
    QStringList entries;
    for (const QuickPanelMeshSession& session : sessions) {
        QString entry = session.peerHostname;
        if (!session.peerNickname.isEmpty())
            entry += QStringLiteral(" (") + session.peerNickname + u')';
        entries.append(entry);
    }
    return entries.join(QStringLiteral(", "));
}

} // namespace

PeerChoice pickMeshPeer(const QList<QuickPanelMeshSession>& sessions, const QString& text)
{
    if (sessions.isEmpty())
        return noPeerText;
    const QString name = extractMeshPeerName(text);
    if (name.isEmpty()) {
        if (sessions.size() == 1)
            return sessions.first();
        return QStringLiteral("Several mesh peers are connected (") + meshPeerList(sessions)
               + QStringLiteral("). Use /mesh-send to <nickname, intro hint, or hostname> or send from Mesh settings.");
    }
    QList<QuickPanelMeshSession> matches;
    const QString query = name.trimmed();
    for (const QuickPanelMeshSession& session : sessions) {
        const bool matched = !query.isEmpty()
                             && ((!session.peerNickname.isEmpty() && meshNameMatches(session.peerNickname, name))
                                 || (!session.meshIntroHint.isEmpty() && meshNameMatches(session.meshIntroHint, name))
                                 || (!session.peerHostname.isEmpty() && meshNameMatches(session.peerHostname, name)));
        if (matched)
            matches.append(session);
    }
    if (matches.size() == 1)
        return matches.first();
    if (matches.isEmpty()) {
        return QStringLiteral("No connected peer matches \"") + name
               + QStringLiteral("\". Check nickname, intro hint, or hostname in Settings \u2192 Mesh.");
    }
    return QStringLiteral("Several peers match \"") + name + QStringLiteral("\": ") + meshPeerList(matches)
           + QStringLiteral(". Use /mesh-send with a clearer nickname, name, or hostname, or send from Mesh settings.");
}

QList<QuickPanelMeshSession> sessionsFromReply(const QByteArray& body)
{
    QList<QuickPanelMeshSession> sessions;
    const std::optional<QList<QJsonObject>> records = MeshHTTP::recordList(body, QStringLiteral("sessions"));
    for (const QJsonObject& record : records.value_or(QList<QJsonObject>())) {
        if (std::optional<QuickPanelMeshSession> session = QuickPanelMeshSession::fromJson(record))
            sessions.append(*session);
    }
    return sessions;
}

QString meshErrorText(const QJsonObject& reply, int statusCode)
{
    return MeshHTTP::sendFailureText(reply, statusCode, false);
}

QString sendButtonAccessibilityLabel(bool isSending, const QString& text, int attachmentCount)
{
    if (isSending)
        return QStringLiteral("Sending");
    if (attachmentCount == 0)
        return QStringLiteral("Send message");
    if (isMeshSendPhrase(text)) {
        const QString name = extractMeshPeerName(text);
        const QString files = attachmentCount == 1 ? QStringLiteral("one file") : QStringLiteral("%1 files").arg(attachmentCount);
        if (!name.isEmpty())
            return QStringLiteral("Mesh send to ") + name + QStringLiteral(", ") + files;
        return QStringLiteral("Mesh send, ") + files + QStringLiteral(" \u2014 add send to and a computer name in your message");
    }
    return QStringLiteral("Send message with %1 attachments").arg(attachmentCount);
}

QString sendButtonHelp(bool canSend, const QString& text, int attachmentCount)
{
    if (!canSend)
        return QStringLiteral("Type a message or drop files to send");
    if (attachmentCount == 0)
        return QStringLiteral("Send");
    if (isMeshSendPhrase(text))
        return QStringLiteral("Send files over mesh LAN (other computer must accept)");
    return QStringLiteral("Send with attachments to chat, or type \u201csend to \u2026\u201d / /mesh-send for mesh");
}

} // namespace QuickPanelMesh
