#pragma once

class QWidget;

// Marks a top-level tool window as a floating panel for the window manager: kept above other
// windows, shown on every desktop and left out of the task bar and pager (EWMH hints over X11).
// Under other display servers the window stays a plain tool window.
namespace FloatingPanelHints {

// Call before the window is first shown; the state is also re-applied on every show. The panel
// also keeps the windows that must not open under it above it (WindowsOverFloatingPanel).
void apply(QWidget* window);

// Puts a window about to be mapped with the floating panels, above the others, keeping the states
// it already asks for: for a dialog that must not open under a panel.
void keepAboveOnMap(QWidget* window);

// Asks the window manager to keep a shown window above the others, with the floating panels.
void holdAbove(QWidget* window);

// Asks the window manager to stack a shown window with the others again, no longer above them.
void releaseAbove(QWidget* window);

// Gives a shown panel the keyboard at once, ahead of the window manager, which answers a request
// for the activation in its own time: for a window over the panel about to go, so that by then it
// no longer holds the keyboard and the window manager has none to give to a window of its choice.
void takeKeyboardAtOnce(QWidget* window);

} // namespace FloatingPanelHints
