#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ChatViewModel;

// Follows what the main chat and the selected tab go through and reports each change once:
// the end of a thread transition, a turn starting or ending, and another tab's thread in front.
class MainChatFollower : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        QPointer<ChatViewModel> chat;
        std::function<QString()> currentTabThreadID;
        std::function<void()> transitionEnded;
        std::function<void(bool wasThinking, bool thinking)> thinkingChanged;
        std::function<void(const QString& before, const QString& now)> tabChanged;
    };

    // Starts from the chat's and the tab's state now.
    explicit MainChatFollower(Context context, QObject* parent = nullptr);

    // The tabs or the selection changed: reports a change of the selected tab's thread.
    void followTab();

private:
    const Context m_context;
    bool m_wasTransitioning = false;
    bool m_wasThinking = false;
    QString m_tabThreadID;
};
