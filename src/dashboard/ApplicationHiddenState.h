#pragma once

#include <QObject>

class QWidget;

// Whether Kavo counts as hidden, and its un-hide as a signal. The desktop has no hidden
// application: Kavo counts as hidden while none of its main windows is on screen (each one
// hidden or minimised), and un-hides when one of them comes back.
class ApplicationHiddenState : public QObject
{
    Q_OBJECT
public:
    explicit ApplicationHiddenState(QObject* parent = nullptr);

    bool isHidden();
    // Kavo stops counting as hidden without any window coming forward; when it was hidden,
    // `didUnhide` follows on a later turn, as for any other un-hide.
    void unhideWithoutActivating();
    // Kavo counts as hidden again when none of its main windows is on screen. A main window
    // that came back meanwhile is left where it is, and then this answers false.
    bool hide();

    // A parentless top-level of the ordinary window type (not a tool window, dialog or popup).
    static bool isMainWindow(const QWidget* widget);
    static bool noMainWindowOnScreen();

signals:
    void didUnhide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleUpdate();
    void update();

    bool m_hidden = false;
    bool m_updateScheduled = false;
};
