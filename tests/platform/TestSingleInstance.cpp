#include "platform/PrivateTemp.h"
#include "platform/SingleInstance.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr auto kQuittingChildVariable = "KAVO_QUITTING_INSTANCE_RELEASE";
// The parent's folders, which name the socket the child must claim.
constexpr auto kParentRuntimeVariable = "KAVO_QUITTING_INSTANCE_RUNTIME";
constexpr auto kParentConfigVariable = "KAVO_QUITTING_INSTANCE_CONFIG";

int socketFolderMode(const QString& socketPath)
{
    struct stat st {};
    const QByteArray folder = QFile::encodeName(QFileInfo(socketPath).absolutePath());
    return ::lstat(folder.constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Starts this test program as the second process of a test: an instance that claims the
// parent's folders and, once asked to quit, waits for `release` to exist before it ends.
void startInstanceChild(QProcess& child, const QString& release)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kQuittingChildVariable), release);
    environment.insert(QString::fromLatin1(kParentRuntimeVariable), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    environment.insert(QString::fromLatin1(kParentConfigVariable), qEnvironmentVariable("XDG_CONFIG_HOME"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"TestSingleInstance", "quittingInstanceChild"});
}

// Whether the child printed `line` (all it printed gathers in `output`) before it ended.
bool childSaid(QProcess& child, QByteArray& output, const QByteArray& line)
{
    return QTest::qWaitFor([&] {
        output += child.readAllStandardOutput();
        return output.contains(line) || child.state() == QProcess::NotRunning;
    }, 30000) && output.contains(line);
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

    // A launch while the running instance is quitting (its backend still stopping) takes over
    // once that one is gone, instead of handing itself to a window that never comes back.
    void launchWhileTheRunningOneQuitsRunsOnItsOwn()
    {
        QTemporaryDir scratch;
        const QString release = scratch.filePath("release");
        QProcess child;
        startInstanceChild(child, release);
        QVERIFY(child.waitForStarted(10000));
        // Whatever fails, the child is let go and reaped.
        const auto letGo = qScopeGuard([&] {
            QFile(release).open(QIODevice::WriteOnly);
            child.waitForFinished(30000);
        });
        QByteArray output;
        QVERIFY2(childSaid(child, output, "RUNNING\n"), output.constData());

        // The running one takes a request as usual; this one asks it to quit.
        {
            SingleInstance asking;
            QVERIFY(!asking.claim({QStringLiteral("quit")}));
        }
        QVERIFY2(childSaid(child, output, "QUITTING\n"), output.constData());
        QLocalSocket probe;
        probe.connectToServer(SingleInstance::defaultName());
        QVERIFY2(!probe.waitForConnected(2000), "a quitting instance takes no requests");

        std::atomic<int> claimed{-1};
        std::unique_ptr<QThread> launch(QThread::create([&claimed] {
            SingleInstance next;
            claimed = next.claim({}) ? 1 : 0;
        }));
        launch->start();
        QCOMPARE(claimed.load(), -1); // the quitting one still holds the folder
        QFile(release).open(QIODevice::WriteOnly);
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(launch->wait(30000));
        QCOMPARE(claimed.load(), 1);
    }

    // A holder that was killed leaves its socket and lock file behind; the next launch runs on
    // its own at once rather than waiting for, or handing itself to, an instance that is gone.
    void launchAfterAKilledOneRunsOnItsOwn()
    {
        QTemporaryDir scratch;
        QProcess child;
        startInstanceChild(child, scratch.filePath("never"));
        QVERIFY(child.waitForStarted(10000));
        const auto reaped = qScopeGuard([&] {
            child.kill();
            child.waitForFinished(30000);
        });
        QByteArray output;
        QVERIFY2(childSaid(child, output, "RUNNING\n"), output.constData());
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        QVERIFY(QFile::exists(SingleInstance::defaultName()));

        SingleInstance next;
        QSignalSpy received(&next, &SingleInstance::messageReceived);
        QVERIFY(next.claim({}));
        // It listens in the killed one's place.
        SingleInstance later;
        QVERIFY(!later.claim({QStringLiteral("hello")}));
        QVERIFY(received.wait());
        QCOMPARE(received.first().first().toStringList(), QStringList{QStringLiteral("hello")});
    }

    // Only as the second process of the tests above: an instance whose quit blocks, as the
    // backend's stop does, until the parent lets it end.
    void quittingInstanceChild()
    {
        if (!qEnvironmentVariableIsSet(kQuittingChildVariable))
            QSKIP("runs only as the second process of the tests above");
        const QString release = qEnvironmentVariable(kQuittingChildVariable);
        qputenv("XDG_RUNTIME_DIR", qgetenv(kParentRuntimeVariable));
        qputenv("XDG_CONFIG_HOME", qgetenv(kParentConfigVariable));
        SingleInstance running;
        QVERIFY(running.claim({}));
        connect(&running, &SingleInstance::messageReceived, this, [](const QStringList& requests) {
            if (requests == QStringList{QStringLiteral("quit")})
                QCoreApplication::quit();
        });
        // Connected after the claim, as the application's own quit work is.
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [release] {
            std::printf("QUITTING\n");
            std::fflush(stdout);
            const QDeadlineTimer deadline(60000);
            while (!QFile::exists(release) && !deadline.hasExpired())
                QThread::msleep(20);
        });
        std::printf("RUNNING\n");
        std::fflush(stdout);
        QCoreApplication::exec();
    }
};

KAVO_TEST(TestSingleInstance)
#include "TestSingleInstance.moc"
