#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Kavo's modal dialogs, and the windows the person calls up from a floating panel (Settings),
// stand above the panel while it is up, as a modal window stands above any floating one:
// otherwise they open under it, unseen, and a question blocks the application there. A window
// lifted only for the panel goes back among the others once the panel is put away. Watches the
// application's windows as they are shown.
class WindowsOverFloatingPanel : public QObject
{
    Q_OBJECT
public:
    // Watches for `panel` (once, however often it is called) for as long as the panel lives.
    static void watch(QWidget* panel);
    // Marks a window that opens over a floating panel that is up, as a modal dialog does.
    static void opensOverPanels(QWidget* window);
    // Called up again while it is open (under a panel shown since), a marked window comes over
    // the panels that are up, as it does when it opens.
    static void bringForward(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowsOverFloatingPanel(QWidget* panel);
    void lift(QWidget* window);

    QPointer<QWidget> m_panel;
    // The windows that are not modal, lifted while the panel was up.
    QList<QPointer<QWidget>> m_lifted;
};
