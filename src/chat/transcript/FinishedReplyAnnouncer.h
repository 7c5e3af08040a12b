#pragma once

#include "chat/engine/ChatMessage.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AccessibleAnnouncement;
class ChatViewState;
class QWidget;

// Says each finished reply of a conversation once to a screen reader, from its transcript, as a
// live region would: when the turn ends (Stop gives way to Send), the reply's text since the
// user's last message is announced, and the failure that ended it when one did (shown beside
// the transcript, not in it); the focus is left where it is. A failure shown while no turn runs
// (a send refused: too long, the disk full; again at each refusal, the text the same) and a word
// of the system arriving live are announced as they come. A conversation of another model (the
// quick panel's) tells it itself when its turn runs and what it replied.
class FinishedReplyAnnouncer : public QObject
{
    Q_OBJECT
public:
    FinishedReplyAnnouncer(ChatViewState* conversation, QWidget* transcript);
    // Announces what its owner says through setTurnRunning.
    explicit FinishedReplyAnnouncer(QWidget* transcript);

    // The most of a reply's Markdown an announcement reads; a longer one is cut at a line's end
    // and read with "…".
    static constexpr qsizetype kLongestAnnouncement = 2000;

    // What a finished turn announces: the plain text of the replies and errors after the user's
    // last message, in order, up to about the longest announcement; empty when there are none.
    static QString announcementFor(const QList<ChatMessage>& messages);
    // The same for the Markdown of the replies and errors after the user's last message, in order.
    static QString announcementOf(const QStringList& replies);
    // Whether the owner's turn runs now: as a running turn ends, `finishedReplies` (asked then
    // only) is announced.
    void setTurnRunning(bool running, const std::function<QStringList()>& finishedReplies);
    AccessibleAnnouncement* announcement() const { return m_announcement; }

private:
    void sendButtonStateChanged();
    void sendErrorChanged();
    void sendErrorRevisionChanged();
    void tellFailure();

    QPointer<ChatViewState> m_conversation;
    AccessibleAnnouncement* m_announcement;
    QString m_lastState;
    // The failure shown while the running turn went on: what cut it off.
    QString m_turnFailure;
    bool m_turnRunning = false;
    // The count of the refusal whose text was just told, until the event loop turns.
    std::optional<quint64> m_revisionOfToldText;
};
