#pragma once

#include "app/BootProgressModel.h"
#include "app/BootWindowController.h"
#include "app/PythonBackend.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "window/ContentView.h"
#include "window/ContentViewStandin.h"
#include "window/KavoApp.h"

#include <QTest>

// The whole application as the window tests start it: on the stand-in its own supervisor runs,
// the onboarding finished; and its main chat.
namespace KavoAppMainChat {

inline ChatView* chat(const KavoApp& app)
{
    ContentView* content = app.mainWindow() ? app.mainWindow()->findChild<ContentView*>() : nullptr;
    return content ? content->findChild<ChatView*>() : nullptr;
}

// The main chat shows a conversation, settled, with its composer, and start-up has finished and
// left the screen: a slow start's boot panel, shown late and on screen for its least time, would
// take the keys.
inline bool isReady(const KavoApp& app)
{
    ChatView* shown = chat(app);
    const BootProgressModel* boot = app.bootProgress();
    return shown && !shown->viewModel()->currentThreadID().isEmpty() && !shown->viewModel()->isTransitioning()
           && shown->inputBar()->textView() && (!boot || (boot->hasFinished() && !boot->isVisible()))
           && !BootWindowController::shared().isPanelVisible();
}

// Shows the window and starts the backend; whether it became ready.
inline bool startKavo(KavoApp& app)
{
    app.showMainWindow();
    app.wireServicesOnAppear();
    app.backend()->start();
    if (!QTest::qWaitFor([&] { return app.backend()->state().isReady(); }, 20000))
        return false;
    ContentViewStandin::fetch(*app.backend(), "POST", "onboarding/complete");
    return true;
}

// Starts it and waits for the main chat's composer.
inline bool startWithChat(KavoApp& app)
{
    return startKavo(app) && QTest::qWaitFor([&] { return isReady(app); }, 20000);
}

} // namespace KavoAppMainChat
