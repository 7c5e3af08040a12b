#include "platform/PrivateTemp.h"
#include "platform/SingleInstance.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
int socketFolderMode(const QString& socketPath)
{
    struct stat st {};
    const QByteArray folder = QFile::encodeName(QFileInfo(socketPath).absolutePath());
    return ::lstat(folder.constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Points the configuration folder elsewhere for the scope, as another HOME does.
class ConfigurationFolderOverride
{
public:
    explicit ConfigurationFolderOverride(const QString& folder)
        : m_previous(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
    }
    ~ConfigurationFolderOverride() { qputenv("XDG_CONFIG_HOME", m_previous); }

private:
    QByteArray m_previous;
};
} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void socketLivesInThePrivateRuntimeFolder()
    {
        const QString name = SingleInstance::defaultName();
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"));
        QCOMPARE(QFileInfo(name).absolutePath(), PrivateTemp::directory());
        QVERIFY(name.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/"));
        QCOMPARE(socketFolderMode(name), 0700);
        QVERIFY(QFileInfo(name).fileName().startsWith(QStringLiteral("kavo-%1-").arg(::getuid())));
    }

    void eachConfigurationFolderHasItsOwnSocket()
    {
        QTemporaryDir otherHome;
        const QString mine = SingleInstance::defaultName();
        QString other;
        {
            ConfigurationFolderOverride override(otherHome.filePath(".config"));
            other = SingleInstance::defaultName();
            QVERIFY(SingleInstance::handOverLine().contains(otherHome.filePath(".config/kavo")));
            // A launch with nothing to hand over brings the running one's window forward.
            QVERIFY(SingleInstance::handOverLine(false).contains(otherHome.filePath(".config/kavo")));
            QVERIFY(SingleInstance::handOverLine(false).endsWith(QLatin1String("its window was brought forward.")));
        }
        QVERIFY(mine != other);
        QCOMPARE(SingleInstance::defaultName(), mine);

        SingleInstance first(mine);
        SingleInstance second(other);
        QVERIFY(first.claim({}));
        QVERIFY2(second.claim({}), "another configuration runs its own instance");
    }

    void secondLaunchHandsItsRequestsToTheFirst()
    {
        SingleInstance first;
        QVERIFY(first.claim({}));
        QSignalSpy received(&first, &SingleInstance::messageReceived);
        const QStringList requests{QStringLiteral("--send-text"), QStringLiteral("hello")};
        SingleInstance second;
        QVERIFY(!second.claim(requests));
        QVERIFY(received.wait());
        QCOMPARE(received.first().first().toStringList(), requests);
    }
};

KAVO_TEST(TestSingleInstance)
#include "TestSingleInstance.moc"
