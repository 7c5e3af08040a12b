#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// Proves that the person at the computer is its owner before a sensitive action. The system
// authenticator checks the current user's password through PAM (service "kavo", which falls
// back to the system's "other" stack) in a password dialog. Tests install a scripted one.
class DeviceOwnerAuthenticator
{
public:
    virtual ~DeviceOwnerAuthenticator() = default;

    // Whether the check can be asked for at all. Answers without showing anything.
    virtual bool canEvaluate() = 0;

    // Asks once (the dialog may allow a few tries). True only on a confirmed success;
    // a cancel or any failure is false.
    virtual QCoro::Task<bool> evaluate(QString reason) = 0;

    // The authenticator in use: the system one unless another was installed.
    static std::shared_ptr<DeviceOwnerAuthenticator> current();
    // Installs `authenticator` (null restores the system one) and returns the one it replaced.
    static std::shared_ptr<DeviceOwnerAuthenticator> setCurrent(std::shared_ptr<DeviceOwnerAuthenticator> authenticator);

    static std::shared_ptr<DeviceOwnerAuthenticator> createSystem();

    // The PAM check itself, blocking: run it off the GUI thread. An empty password is refused
    // without asking PAM, so an account without a password never passes.
    static bool checkPassword(const QString& pamService, const QString& user, const QByteArray& password);
    // The login name of the user running the process; empty when it cannot be found.
    static QString currentUserName();

    // Whether a shadow password field can ever match a typed password: an empty field and a
    // locked one ("!" or "*" first) never do.
    static bool passwordFieldIsUsable(const QByteArray& field);
    // What a line of `passwd -S` says: its status column "P" names a usable password, "NP" and
    // "L" none; nothing for a line that says neither.
    static std::optional<bool> passwordStatusIsUsable(const QByteArray& statusLine);
    // Whether `user` has a password to type, from the shadow entry where it can be read, else from
    // `passwd -S`; nothing when neither tells. Without one the check cannot be evaluated.
    static std::optional<bool> accountHasPassword(const QString& user);
};

// Asks for device-owner authentication every time it is called; fails closed. When the check
// cannot be evaluated it returns false at once, without a prompt.
QCoro::Task<bool> requireDeviceOwnerAuth(QString localizedReason);
