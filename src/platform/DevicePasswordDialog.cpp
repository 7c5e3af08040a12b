#include "platform/DevicePasswordDialog.h"

#include "platform/AccessibleAnnouncement.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DevicePasswordDialog::DevicePasswordDialog(const QString& reason, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Kavo"));
    setAccessibleName(reason);
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    auto* reasonLabel = new QLabel(reason, this);
    reasonLabel->setTextFormat(Qt::PlainText);
    reasonLabel->setWordWrap(true);
    auto* hint = new QLabel(tr("Enter the password you use to log in to this computer to allow this."), this);
    hint->setTextFormat(Qt::PlainText);
    m_field = new QLineEdit(this);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setAccessibleName(tr("Password"));
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_statusAnnouncement = new AccessibleAnnouncement(m_status);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(reasonLabel);
    layout->addWidget(hint);
    layout->addWidget(m_field);
    layout->addWidget(m_status);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_busy)
            return; // the password in hand is still being checked
        m_submitted = true;
        emit answered();
    });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this, [this] {
        m_cancelled = true;
        emit answered();
    });
}

QByteArray DevicePasswordDialog::takePassword()
{
    QByteArray password = m_field->text().toUtf8();
    m_field->clear();
    return password;
}

void DevicePasswordDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_field->setReadOnly(busy);
}

void DevicePasswordDialog::showRetry()
{
    const QString refused = tr("Incorrect password. Try again.");
    m_status->setText(refused);
    m_statusAnnouncement->announce(refused);
    setBusy(false);
    m_field->setFocus();
}
