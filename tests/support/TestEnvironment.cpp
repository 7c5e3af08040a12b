#include "support/TestEnvironment.h"

#include "support/TestNetworkPath.h"

#include <QDir>
#include <QFile>

namespace {
// The temporary folder the process was started with. Each environment points TMPDIR into its
// own root, so a later class's root taken from QDir::tempPath() would nest inside the one before
// and, after a few dozen classes in one process, outgrow the paths sockets and files allow.
QString processTempPath()
{
    static const QString path = QDir::tempPath();
    return path;
}
} // namespace

TestEnvironment::TestEnvironment()
    : m_root(processTempPath() + "/kavo-test-XXXXXX")
{
    const QString root = m_root.path();
    const QString home = root + "/home";
    for (const char* sub : {"/home", "/config", "/cache", "/data", "/state", "/runtime", "/tmp"})
        QDir().mkpath(root + sub);
    QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/cache").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("XDG_STATE_HOME", (root + "/state").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
    qputenv("TMPDIR", (root + "/tmp").toUtf8());
    qputenv("KAVO_TEST_HOST", "1");
    TestNetworkPath::install(true);
}

TestEnvironment::~TestEnvironment() = default;

QString TestEnvironment::home() const
{
    return m_root.path() + "/home";
}
