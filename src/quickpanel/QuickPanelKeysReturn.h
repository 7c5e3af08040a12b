#pragma once

#include <QPointer>

class QWidget;

// Where the keys were as the quick panel came up, given back as it goes: the control of Kavo's
// own window that held them, even when that window's remembered focus moved meanwhile (a list
// rebuilt under the panel). Keys that were with another application, or nowhere, are left to
// the window manager, which hands them back there.
class QuickPanelKeysReturn
{
public:
    // Called as `panel` is about to take the keys; a panel shown again while up keeps the first.
    void remember(const QWidget* panel);
    // Called once `panel` is hidden; only while the panel held the keys as it went.
    void giveBack(bool panelHadKeys);

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_control;
};
