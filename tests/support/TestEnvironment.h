#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh home for one test process: HOME, XDG folders, a private runtime folder and its own
// temporary folder, so no test touches the real ~/.kavo or the user's settings, and two test
// processes on one machine (two checkouts' suites at once) never share a scratch file.
// Also marks the process as a test host, online whatever the machine's network
// (`TestNetworkPath`).
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString home() const;
    QString kavoHome() const { return home() + "/.kavo"; }

private:
    QTemporaryDir m_root;
};
