#include "window/ContentView.h"

#include "app/PythonBackend.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"

void ContentView::followCurrentTab()
{
    const QString threadID = currentTabThreadID();
    m_chatView->setThreadID(threadID);
    if (threadID.isEmpty() || threadID == m_attachedThreadID)
        return;
    if (!m_backend || !m_backend->state().isReady() || !m_didRunReadyBootstrap)
        return; // the bootstrap attaches the chat once the backend is ready
    m_attachedThreadID = threadID;
    m_chatViewModel->connect(m_endpoint.data(), threadID);
}
