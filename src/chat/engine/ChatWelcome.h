#pragma once

#include "app/BackendRequest.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class ChatViewModel;

// The agent's welcome turn on an empty conversation of one chat view model: asked for once
// start-up is over and the agent engine is ready, deferred until then.
class ChatWelcome
{
public:
    explicit ChatWelcome(ChatViewModel& chat);
    ~ChatWelcome();
    ChatWelcome(const ChatWelcome&) = delete;
    ChatWelcome& operator=(const ChatWelcome&) = delete;

    // Asks the backend for the welcome, or defers it until start-up has finished.
    void triggerAgentWelcome(const QString& threadID);
    QCoro::Task<> triggerAgentWelcomeTask(CancelToken token, QString threadID);
    bool isTriggeringWelcome() const { return m_welcomeTask.isRunning(); }
    // Sends the deferred welcome once start-up is over and the conversation is still empty.
    void runDeferredWelcomeIfIdle();
    // Whether the agent engine is ready for an unprompted welcome.
    static QCoro::Task<bool> probeWelcomeReadiness(CancelToken token, BackendConnection connection);
    static bool welcomeReadinessFromStatus(const QJsonObject& status);

    const std::optional<QString>& deferredWelcomeThreadID() const { return m_deferredWelcomeThreadID; }
    bool allowProactiveWelcome() const { return m_allowProactiveWelcome; }
    // Set by the main window once it has finished starting up; never reset.
    void setAllowProactiveWelcome(bool allow) { m_allowProactiveWelcome = allow; }
    // The thread whose welcome the backend answered while its event stream was not open yet:
    // its events reached no one, so the stream reads the history once it opens.
    const std::optional<QString>& answeredBeforeStream() const { return m_welcomeAnsweredBeforeStream; }
    void forgetAnsweredBeforeStream() { m_welcomeAnsweredBeforeStream.reset(); }

private:
    ChatViewModel& m_chat;
    std::optional<QString> m_deferredWelcomeThreadID;
    std::optional<QString> m_welcomeAnsweredBeforeStream;
    bool m_allowProactiveWelcome = false;
    // Last, so it is cancelled before the state it writes goes away.
    OwnedTask m_welcomeTask;
};
