#include "window/EncryptionNotice.h"

#include "app/ModalDialogs.h"
#include "platform/UserDefaults.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {

bool& encryptionNoticeSwitch()
{
    static bool enabled = false;
    return enabled;
}

} // namespace

void EncryptionNotice::setEnabled(bool enabled)
{
    encryptionNoticeSwitch() = enabled;
}

bool EncryptionNotice::isEnabled()
{
    return encryptionNoticeSwitch();
}

EncryptionNotice::EncryptionNotice(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
}

void EncryptionNotice::offer()
{
    if (isEnabled() && !UserDefaults::standard().boolValue(QString::fromLatin1(shownKey), false))
        setShown(true);
}

void EncryptionNotice::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (shown)
        present();
    else if (m_box)
        m_box->close();
    emit shownChanged();
}

void EncryptionNotice::present()
{
    if (m_box)
        return;
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromLatin1(title), QString::fromUtf8(message),
                                QMessageBox::NoButton, m_window);
    box->setObjectName(QStringLiteral("EncryptionNotice"));
    box->setTextFormat(Qt::PlainText);
    makeDialogModalOver(box, m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    connect(ok, &QPushButton::clicked, this,
            [] { UserDefaults::standard().setValue(QString::fromLatin1(shownKey), true); });
    connect(box, &QMessageBox::finished, this, [this] {
        m_box = nullptr;
        setShown(false);
    });
    m_box = box;
    box->show();
}

void EncryptionNotice::acknowledge()
{
    UserDefaults::standard().setValue(QString::fromLatin1(shownKey), true);
    setShown(false);
}
