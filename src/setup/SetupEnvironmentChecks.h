#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class NetworkPath;

// What the wizard checks before it installs anything: a supported processor and system, a
// network connection, room for models and a writable home folder. Four of them block.
class SetupEnvironmentChecks : public QObject
{
    Q_OBJECT
public:
    // 30 × 1024³ bytes: below this the home folder's volume counts as low on space.
    static constexpr qint64 kLowStorageBytes = 32212254720LL;

    explicit SetupEnvironmentChecks(QObject* parent = nullptr);
    ~SetupEnvironmentChecks() override;

    bool isOffline() const { return m_isOffline; }
    bool lowStorage() const { return m_lowStorage; }
    // Not a 64-bit x86 or ARM machine (the processor line of the welcome screen).
    bool isIntel() const { return m_isIntel; }
    // Not Linux (the system line of the welcome screen).
    bool isOldMacOS() const { return m_isOldMacOS; }
    bool cannotWriteKavo() const { return m_cannotWriteKavo; }
    bool canProceed() const { return !m_isOffline && !m_isIntel && !m_isOldMacOS && !m_cannotWriteKavo; }

    // Runs the five checks in order and starts following the network.
    void runEnvironmentChecks();
    void stopNetworkMonitor();

    // The pure rules behind the flags.
    static bool isSupportedArchitecture(const QString& cpuArchitecture);
    static bool isSupportedSystem(const QString& kernelType);
    static bool isLowStorage(std::optional<qint64> availableBytes);

    // Test hooks: what the checks read instead of the machine.
    void setMachineForTesting(const QString& cpuArchitecture, const QString& kernelType);
    void setAvailableBytesForTesting(std::optional<std::optional<qint64>> bytes);
    void setHomeForTesting(const QString& home);
    // A network update as the monitor delivers it (tests install their path with
    // `NetworkPath::setFactory`).
    void deliverNetworkUpdate(bool satisfied);

    // The write-test file's name in the home folder: ".__kavo_write_test_<pid>".
    static QString writeTestFileName();

signals:
    void changed();

private:
    void startNetworkMonitor();
    void checkFreeSpace();
    void checkHomeWritable();
    void setFlag(bool& flag, bool value);

    bool m_isOffline = false;
    bool m_lowStorage = false;
    bool m_isIntel = false;
    bool m_isOldMacOS = false;
    bool m_cannotWriteKavo = false;
    std::unique_ptr<NetworkPath> m_networkPath;

    std::optional<QString> m_testArchitecture;
    std::optional<QString> m_testKernel;
    std::optional<std::optional<qint64>> m_testAvailable;
    std::optional<QString> m_testHome;
};
