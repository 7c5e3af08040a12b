#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

class QWidget;
class ShellConfirmPoller;

// Shows the backend's pending shell request as the approval sheet, in a window-modal dialog
// over the main window, and hands the user's choice back to the poller. Closing the dialog
// refuses; a request the backend drops or that times out closes it.
class ShellApprovalPresenter : public QObject
{
    Q_OBJECT
public:
    ShellApprovalPresenter(ShellConfirmPoller* poller, QWidget* window, QObject* parent = nullptr);
    ~ShellApprovalPresenter() override;

    QDialog* dialog() const { return m_dialog; }

private:
    void pendingChanged();
    void closeDialog();

    QPointer<ShellConfirmPoller> m_poller;
    QPointer<QWidget> m_window;
    QPointer<QDialog> m_dialog;
    QString m_shownRequestID;
};
