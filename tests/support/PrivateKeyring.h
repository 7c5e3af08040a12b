#pragma once

#include <QProcess>

// A Secret Service for tests: under scripts/run-tests.sh (KAVO_TEST_KEYRING=1) the session's
// throwaway keyring; run alone, a private session bus with an unlocked gnome-keyring-daemon, so a
// test never touches a user's real keyring. Call start() before anything opens the session bus.
class PrivateKeyring
{
public:
    PrivateKeyring() = default;
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    bool start();
    static bool secretServiceOnBus();

private:
    QProcess m_bus;
    QProcess m_keyring;
};
