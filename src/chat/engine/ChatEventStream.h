#pragma once

#include "platform/OwnedTask.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class ChatStreamReceiver;
class ChatViewModel;
struct DecodedStreamEvent;

// The conversation's event stream of one chat view model: keeps it open with back-off and
// hands each event, decoded and filtered, to its receiver (the view model's dispatch).
class ChatEventStream
{
public:
    ChatEventStream(ChatViewModel& chat, ChatStreamReceiver& receiver);
    ~ChatEventStream();
    ChatEventStream(const ChatEventStream&) = delete;
    ChatEventStream& operator=(const ChatEventStream&) = delete;

    // The wait before retry n (1 to 5) of the stream, and for n = 0 the pause after the sixth
    // failure in a row. Tests install short waits.
    using StreamRetryDelay = std::function<std::chrono::milliseconds(int attempt)>;
    static std::chrono::milliseconds defaultStreamRetryDelay(int attempt);
    void setStreamRetryDelay(StreamRetryDelay delay) { m_streamRetryDelay = std::move(delay); }
    // The event text of one stream line: the trimmed line after "data: "; nothing otherwise.
    static std::optional<QString> streamEventText(const QString& line);
    // Keeps the conversation's event stream open and hands every event to handleStreamEvent,
    // retrying with back-off. Base URL and token are those of the moment it starts.
    QCoro::Task<> connectEventStream(CancelToken token, QUrl baseURL, QString threadID, QString accessToken);
    // Opens the stream of `threadID` on the bound backend; starting again stops a running one.
    void startEventStream(const QString& threadID);
    // Stops the stream task; the state reads "reconnecting" until it is reattached.
    void stopEventStream();
    // Stops reading; the state stays as it is.
    void cancelReading() { m_sseTask.cancel(); }
    // Stops the stream and the catch-up it started when it opened.
    void cancel();
    bool isStreamRunning() const { return m_sseTask.isRunning(); }
    // The thread whose event stream is open and reading events right now.
    const std::optional<QString>& openStreamThreadID() const { return m_openStreamThreadID; }
    // Whether the stream of `threadID`, the one shown, is still being opened for the first time.
    bool isOpeningStreamFor(const QString& threadID) const;

    // The same as handleStreamEvent in the order events arrive, with a long payload decoded on a
    // worker thread while the event loop goes on; the caller hands over the next event only after
    // this one.
    QCoro::Task<> receiveStreamEvent(CancelToken token, QString payload);
    // The second half of handleStreamEvent, for an event already decoded: filters it by
    // connection, switch and conversation and hands it to the dispatch.
    void handleDecodedStreamEvent(const DecodedStreamEvent& decoded);

private:
    ChatViewModel& m_chat;
    ChatStreamReceiver& m_receiver;
    StreamRetryDelay m_streamRetryDelay;
    std::optional<QString> m_openStreamThreadID;
    // Last, so they are cancelled before the state they write goes away.
    OwnedTask m_streamOpenStateTask;
    OwnedTask m_sseTask;
};
