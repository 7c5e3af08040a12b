#pragma once

#include <QUrl>

#include <functional>

// Follows a link clicked in text that came from the agent, a tool or the backend. Web and
// mail links open with the desktop; a local file opens with its application unless it could
// run something (executable, script, desktop entry, installer), in which case it is only
// shown in the file manager; every other scheme (the app's own "kavo:" ones included) is
// refused.
class MessageLinkOpener
{
public:
    enum class Action { OpenExternally, OpenFile, Reveal, Refuse };

    // What a click on `url` does. Looks at the file for file links (type, permissions and
    // its first two bytes).
    static Action decide(const QUrl& url);

    // Decides and acts; returns what was done.
    static Action open(const QUrl& url);

    // Replaces the desktop for tests: receives each URL that would be opened. Reveals go to
    // FileReveal's own test handler.
    static void setOpenHandlerForTesting(std::function<void(const QUrl&)> handler);
};
