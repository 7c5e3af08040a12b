#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh home for one test process: HOME, XDG folders and a private runtime folder,
// so no test touches the real ~/.kavo or the user's settings. Also marks the process as a test host.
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
