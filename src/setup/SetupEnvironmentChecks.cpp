#include "setup/SetupEnvironmentChecks.h"

#include "platform/NetworkPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStorageInfo>
#include <QSysInfo>

SetupEnvironmentChecks::SetupEnvironmentChecks(QObject* parent)
    : QObject(parent)
{
}

SetupEnvironmentChecks::~SetupEnvironmentChecks() = default;

bool SetupEnvironmentChecks::isSupportedArchitecture(const QString& cpuArchitecture)
{
    return cpuArchitecture == QLatin1String("x86_64") || cpuArchitecture == QLatin1String("arm64");
}

bool SetupEnvironmentChecks::isSupportedSystem(const QString& kernelType)
{
    return kernelType == QLatin1String("linux");
}

bool SetupEnvironmentChecks::isLowStorage(std::optional<qint64> availableBytes)
{
    return !availableBytes || *availableBytes < kLowStorageBytes;
}

QString SetupEnvironmentChecks::writeTestFileName()
{
    return QStringLiteral(".__kavo_write_test_%1").arg(QCoreApplication::applicationPid());
}

void SetupEnvironmentChecks::setMachineForTesting(const QString& cpuArchitecture, const QString& kernelType)
{
    m_testArchitecture = cpuArchitecture;
    m_testKernel = kernelType;
}

void SetupEnvironmentChecks::setAvailableBytesForTesting(std::optional<std::optional<qint64>> bytes)
{
    m_testAvailable = bytes;
}

void SetupEnvironmentChecks::setHomeForTesting(const QString& home)
{
    m_testHome = home;
}

void SetupEnvironmentChecks::setFlag(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    emit changed();
}

void SetupEnvironmentChecks::runEnvironmentChecks()
{
    const QString architecture = m_testArchitecture.value_or(QSysInfo::currentCpuArchitecture());
    setFlag(m_isIntel, !isSupportedArchitecture(architecture));
    const QString kernel = m_testKernel.value_or(QSysInfo::kernelType());
    setFlag(m_isOldMacOS, !isSupportedSystem(kernel));
    startNetworkMonitor();
    checkFreeSpace();
    checkHomeWritable();
}

void SetupEnvironmentChecks::startNetworkMonitor()
{
    if (m_networkPath)
        return;
    // Until the path's first update the wizard counts as online.
    m_networkPath = NetworkPath::make();
    connect(m_networkPath.get(), &NetworkPath::updated, this, &SetupEnvironmentChecks::deliverNetworkUpdate);
    m_networkPath->start();
}

void SetupEnvironmentChecks::stopNetworkMonitor()
{
    m_networkPath.reset();
}

void SetupEnvironmentChecks::deliverNetworkUpdate(bool satisfied)
{
    setFlag(m_isOffline, !satisfied);
}

void SetupEnvironmentChecks::checkFreeSpace()
{
    std::optional<qint64> available;
    if (m_testAvailable) {
        available = *m_testAvailable;
    } else {
        const QStorageInfo storage(m_testHome.value_or(QDir::homePath()));
        if (!storage.isValid() || !storage.isReady())
            return; // a failed query changes nothing
        available = storage.bytesAvailable();
        if (*available < 0)
            available.reset();
    }
    setFlag(m_lowStorage, isLowStorage(available));
}

void SetupEnvironmentChecks::checkHomeWritable()
{
    const QString path = m_testHome.value_or(QDir::homePath()) + u'/' + writeTestFileName();
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write("test") == 4 && file.commit();
    if (!written) {
        setFlag(m_cannotWriteKavo, true);
        return;
    }
    QFile::remove(path);
}
