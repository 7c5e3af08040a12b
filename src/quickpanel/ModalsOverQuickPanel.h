#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Kavo's modal dialogs stand above the quick panel while it is up, as a modal window stands above
// any floating one: otherwise one asked from the main window under the panel would block the
// application unseen. Watches the application's windows as they are shown.
class ModalsOverQuickPanel : public QObject
{
    Q_OBJECT
public:
    // Lives as long as `panel`.
    explicit ModalsOverQuickPanel(QWidget* panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_panel;
};
