#include "chat/transcript/ChatViewReactions.h"

#include "chat/engine/ChatKnowledgeNudge.h"
#include "chat/engine/ChatViewModel.h"

ChatViewReactions::ChatViewReactions(ChatViewModel* viewModel, QObject* parent)
    : QObject(parent), m_viewModel(viewModel)
{
    if (!viewModel)
        return;
    m_replyRunning = viewModel->sendButtonState() == QLatin1String("stop");
    m_transitioning = viewModel->isTransitioning();
    connect(viewModel, &ChatViewModel::sendButtonStateChanged, this, &ChatViewReactions::sendButtonStateChanged);
    connect(viewModel, &ChatViewModel::isTransitioningChanged, this, &ChatViewReactions::isTransitioningChanged);
}

void ChatViewReactions::closeKnowledgeNudge()
{
    if (m_viewModel)
        m_viewModel->knowledgeNudge()->dismissAttachmentKbNudge();
}

void ChatViewReactions::sendButtonStateChanged()
{
    const bool running = m_viewModel && m_viewModel->sendButtonState() == QLatin1String("stop");
    const bool started = running && !m_replyRunning;
    m_replyRunning = running;
    if (started && chaseLiveTail)
        chaseLiveTail(true, true);
}

void ChatViewReactions::isTransitioningChanged()
{
    const bool transitioning = m_viewModel && m_viewModel->isTransitioning();
    const bool ended = !transitioning && m_transitioning;
    m_transitioning = transitioning;
    if (ended && advanceChatHint)
        advanceChatHint();
}
