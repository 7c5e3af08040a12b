#pragma once

class QWidget;

// A window of Kavo's that asked for the keys (the quick panel) holds them for the app's own
// choices from that moment, not only once the window system answered: a window coming up in
// between (the welcome tour, the main window at the end of the start) leaves them to it.
namespace WindowKeysRequest {

// Asks for the keys for `window`; it counts as waiting for them until it has them or is hidden.
void activate(QWidget* window);
// The window still waiting for the keys it asked for, if any.
QWidget* waitingWindow();

} // namespace WindowKeysRequest
