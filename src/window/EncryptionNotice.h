#pragma once

#include <QObject>
#include <QPointer>

class QMessageBox;
class QWidget;

// The one-time notice that chats and vault notes are encrypted with a key in the keyring: it
// comes with each ready period until the user answers OK, which is remembered for good.
class EncryptionNotice : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* shownKey = "kavo_shown_encryption_notice";
    static constexpr const char* title = "Encryption";
    static constexpr const char* message =
        "Your chats and Vault notes are encrypted using a key stored in the keyring. If you lose access to "
        "this key (e.g. after reinstalling the system or resetting the keyring), encrypted data cannot be recovered.";

    // The notice claims an encrypted store; the stand-in backend keeps none, so it is off unless enabled.
    static void setEnabled(bool enabled);
    static bool isEnabled();

    // The notice opens modal over `window`.
    explicit EncryptionNotice(QWidget* window, QObject* parent = nullptr);

    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    // Shows it when it is enabled and was never answered.
    void offer();
    // The notice's OK: remembered for good.
    void acknowledge();

signals:
    void shownChanged();

private:
    void present();

    QWidget* m_window;
    bool m_shown = false;
    QPointer<QMessageBox> m_box;
};
