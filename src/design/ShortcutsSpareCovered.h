#pragma once

#include <QObject>

// A key shortcut of a control that a covering layer hides (platform/AccessibleCover.h: the board
// over the main content, the no-model notice over the chat) does not act while it is covered:
// saving, formatting or finding in content out of sight would change it unseen, or send the keys
// beneath the layer. Its key goes on to the control holding the keys, as if no shortcut had it.
// The window's menu commands follow the same rule (window/KavoCommands.h). A pane floating over
// part of the content leaves its shortcuts working: the keys are still the content's beside it.
class ShortcutsSpareCovered : public QObject
{
    Q_OBJECT
public:
    // Watches the application's shortcuts, once; lives and goes with the application.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
