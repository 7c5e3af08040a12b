#pragma once

#include <QPointer>

class QWidget;

// Where the keys were as a window of Kavo's own that takes them came up (the quick panel, the
// settings window), given back as it goes: the control of the window they were in that held
// them, even when that window's remembered focus moved meanwhile (a list rebuilt under it, its
// columns moved into another layout). Keys that were with another application, or nowhere, are
// left to the window manager, which hands them back there.
class WindowKeysReturn
{
public:
    // Called as `taker` is about to take the keys; a window shown again while up keeps the first.
    void remember(const QWidget* taker);
    // Called once the taker is hidden; only while it held the keys as it went.
    void giveBack(bool takerHadKeys);

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_control;
};
