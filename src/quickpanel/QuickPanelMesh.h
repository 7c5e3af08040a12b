#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// Sending pending files to another computer of the user's mesh: the phrase that asks for it,
// the peer it names, and the texts of the send button.

struct QuickPanelMeshSession
{
    QString sessionId;
    QString peerFingerprint;
    QString peerHostname;
    QString peerNickname;
    QString meshIntroHint;

    bool operator==(const QuickPanelMeshSession&) const = default;

    // Nothing when "session_id" or "peer_fingerprint" is missing, not text or empty.
    static std::optional<QuickPanelMeshSession> fromJson(const QJsonObject& object);
};

namespace QuickPanelMesh {

inline const QString sentText = QStringLiteral("Files sent over mesh \u2014 the other computer must accept the transfer.");
inline const QString noPeerText = QStringLiteral("Mesh: connect to a peer in Settings \u2192 Mesh first.");

bool isMeshSendPhrase(const QString& text);
QString extractMeshPeerName(const QString& text);
bool meshNameMatches(const QString& field, const QString& query);

// The chosen session, or the text that explains why none was chosen.
using PeerChoice = std::variant<QuickPanelMeshSession, QString>;
PeerChoice pickMeshPeer(const QList<QuickPanelMeshSession>& sessions, const QString& text);

// The sessions of a "mesh/peers" reply body; empty for anything unreadable.
QList<QuickPanelMeshSession> sessionsFromReply(const QByteArray& body);

// The refusal text of a transfer request.
QString meshErrorText(const QJsonObject& reply, int statusCode);

QString sendButtonAccessibilityLabel(bool isSending, const QString& text, int attachmentCount);
QString sendButtonHelp(bool canSend, const QString& text, int attachmentCount);

} // namespace QuickPanelMesh
