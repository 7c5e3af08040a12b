#include "window/MainChatFollower.h"

#include "chat/engine/ChatViewModel.h"

#include <utility>

MainChatFollower::MainChatFollower(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    ChatViewModel* chat = m_context.chat;
    connect(chat, &ChatViewModel::isTransitioningChanged, this, [this] {
        const bool transitioning = m_context.chat->isTransitioning();
        if (m_wasTransitioning && !transitioning)
            m_context.transitionEnded();
        m_wasTransitioning = transitioning;
    });
    m_wasTransitioning = chat->isTransitioning();
    m_wasThinking = chat->isThinking();
    connect(chat, &ChatViewModel::isThinkingChanged, this, [this] {
        const bool thinking = m_context.chat->isThinking();
        if (thinking == m_wasThinking)
            return;
        m_context.thinkingChanged(std::exchange(m_wasThinking, thinking), thinking);
    });
    m_tabThreadID = m_context.currentTabThreadID();
}

void MainChatFollower::followTab()
{
    const QString now = m_context.currentTabThreadID();
    if (now == m_tabThreadID)
        return;
    const QString before = std::exchange(m_tabThreadID, now);
    m_context.tabChanged(before, now);
}
