#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <utility>

class AccessibleAnnouncement;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

// The password prompt of the device-owner check. It only shows state; the authenticator drives
// it. A screen reader hears it by what it asks for (the title is the application's name), hears
// a refused password when it is told, and the keys stay in the field while a password is checked.
class DevicePasswordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DevicePasswordDialog(const QString& reason, QWidget* parent = nullptr);

    bool isCancelled() const { return m_cancelled; }
    // True once after each press of OK that came while no password was being checked.
    bool takeSubmission() { return std::exchange(m_submitted, false); }

    // Takes the typed password out of the field.
    QByteArray takePassword();

    // While a password is checked the field takes no typing and OK no press; neither gives the
    // keys away, as a disabled control would.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void showRetry();

    QLineEdit* field() const { return m_field; }
    QLabel* status() const { return m_status; }
    QDialogButtonBox* buttons() const { return m_buttons; }

signals:
    // OK was pressed or the dialog was cancelled.
    void answered();

private:
    bool m_submitted = false;
    bool m_cancelled = false;
    bool m_busy = false;
    QLineEdit* m_field = nullptr;
    QLabel* m_status = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    AccessibleAnnouncement* m_statusAnnouncement = nullptr;
};
